#pragma once

#include <QString>
#include <string>

// The core keeps text as UTF-8 bytes; these are the GUI's one place that converts it.
QString FromBytes(const std::string& bytes);
std::string ToBytes(const QString& text);

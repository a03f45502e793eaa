#pragma once

#include <QString>
#include <string>

// The core keeps text as bytes; mails declare ISO-8859-1, so the GUI converts with it.
// Characters outside ISO-8859-1 become '?'.
QString FromBytes(const std::string& bytes);
std::string ToBytes(const QString& text);

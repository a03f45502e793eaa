#pragma once

#include <QString>
#include <optional>

// The text of a numeric dialog field as a number. Blanks around the number are allowed;
// anything else (an empty field, letters, a fraction) gives nothing.

// A whole number of 0 or more that fits the settings' signed integers (at most 2147483647);
// a leading '+' is allowed, a '-' is not.
std::optional<int> ParseUnsignedField(const QString& text);
// A whole number with an optional sign that fits a signed 32-bit integer.
std::optional<int> ParseSignedField(const QString& text);

#pragma once

#include <cstddef>
#include <string>

// Appends `value` in decimal, right-aligned in at least `width` characters: as printf's "%*lld"
// with fill ' ', as "%0*lld" with fill '0' (the sign, if any, before the zeros). For numbers
// written once per mail, where printf's format parsing costs more than the digits.
void AppendDecimal(std::string& out, long long value, std::size_t width = 0, char fill = ' ');

#include "text/decimal.h"

void AppendDecimal(std::string& out, long long value, std::size_t width, char fill)
{
    char digits[24];
    std::size_t count = 0;
    // Through the unsigned type, so the most negative value has a magnitude too.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const std::size_t length = count + (value < 0 ? 1 : 0);
    const std::size_t padding = width > length ? width - length : 0;
    if (fill != '0')
        out.append(padding, fill);
    if (value < 0)
        out += '-';
    if (fill == '0')
        out.append(padding, '0');
    while (count > 0)
        out += digits[--count];
}

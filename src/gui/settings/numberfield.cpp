/*
 * Turns field text into an int in two stages: ParseWhole checks the form and works in long long,
 * then each public function applies its own range before narrowing.
 */
#include "settings/numberfield.h"

#include <charconv>
#include <climits>
#include <string>

namespace {

std::optional<long long> ParseWhole(const QString& text, bool allowMinus)
{
    const std::string digits = text.trimmed().toStdString();
    const char* begin = digits.data();
    const char* end = begin + digits.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        if (negative && !allowMinus)
            return std::nullopt;
        ++begin;
    }
    // from_chars takes no sign of its own here, so "+-5" and "--5" are refused.
    if (begin == end || *begin < '0' || *begin > '9')
        return std::nullopt;
    unsigned long long magnitude = 0;
    const auto [stop, error] = std::from_chars(begin, end, magnitude);
    // The bound is 2147483648, one above INT_MAX, so that "-2147483648" gets through; the callers
    // refuse the positive 2147483648. Trailing text such as "12a" leaves stop short of end, and a
    // number too big for the type sets error.
    if (error != std::errc() || stop != end || magnitude > static_cast<unsigned long long>(INT_MAX) + 1)
        return std::nullopt;
    const long long value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

}  // namespace

std::optional<int> ParseUnsignedField(const QString& text)
{
    const auto value = ParseWhole(text, false);
    if (!value || *value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<int> ParseSignedField(const QString& text)
{
    const auto value = ParseWhole(text, true);
    if (!value || *value > INT_MAX || *value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(*value);
}

/*
 * Holds AppendDecimal to the output of snprintf for the same number, width and fill, with the
 * extremes of long long among the values. The leading "x" shows that existing text is kept.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "text/decimal.h"

namespace {

// The digits printf writes for the same width and fill, appended after what is there.
TEST(Decimal, WritesWhatPrintfWrites)
{
    const long long values[] = {0, 7, -7, 42, 1234, 12345, -1234, 99999, 100000, LLONG_MAX, LLONG_MIN};
    for (const long long value : values) {
        for (const int width : {0, 2, 4, 5, 25}) {
            char spaced[64];
            char zeroed[64];
            std::snprintf(spaced, sizeof spaced, "%*lld", width, value);
            std::snprintf(zeroed, sizeof zeroed, "%0*lld", width, value);
            std::string out = "x";
            AppendDecimal(out, value, static_cast<std::size_t>(width));
            EXPECT_EQ(out, std::string("x") + spaced) << value << " " << width;
            out = "x";
            // Zeros go between sign and digits: -7 at width 4 gives "-007", but "  -7" with
            // spaces. Numbers wider than the field are not cut.
            AppendDecimal(out, value, static_cast<std::size_t>(width), '0');
            EXPECT_EQ(out, std::string("x") + zeroed) << value << " " << width;
        }
    }
}

}  // namespace

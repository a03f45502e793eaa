/*
 * Pins the exact status and error strings of a run, down to the padding that keeps the counters in
 * place.
 */
#include <gtest/gtest.h>

#include "run/sendtexts.h"

namespace {

TEST(FormatSendCounters, CountsAndRetryOrdinals)
{
    struct Case {
        int sent, failed, attempt;
        const char* text;
    };
    // Counters are padded to four places and the retry number to two, so 12345 and 123 simply
    // widen the text. Attempt 0 leaves out the retry part.
    const Case cases[] = {
        {0, 0, 0, "   0 msg. sent    0 msg. failed "},
        {12345, 7, 0, "12345 msg. sent    7 msg. failed "},
        {1, 2, 1, "   1 msg. sent    2 msg. failed  1st retry"},
        {0, 0, 2, "   0 msg. sent    0 msg. failed  2nd retry"},
        {0, 0, 3, "   0 msg. sent    0 msg. failed  3rd retry"},
        {0, 0, 4, "   0 msg. sent    0 msg. failed  4th retry"},
        {0, 0, 11, "   0 msg. sent    0 msg. failed 11th retry"},
        {0, 0, 21, "   0 msg. sent    0 msg. failed 21th retry"},
        {0, 0, 22, "   0 msg. sent    0 msg. failed 22th retry"},
        {0, 0, 123, "   0 msg. sent    0 msg. failed 123th retry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatSendCounters(c.sent, c.failed, c.attempt), c.text);
    }
}

TEST(FormatSendStatus, JoinsThePartsWithNothingBetween)
{
    // The gap after a@b is the padding of the sent counter, not a separator added by the join.
    EXPECT_EQ(FormatSendStatus("a@b", 1, 0, 1), "Sending to a@b   1 msg. sent    0 msg. failed  1st retry");
    EXPECT_EQ(FormatSendExceptionMessage("a@b"), "Error while sending to 'a@b'.");
}

}  // namespace

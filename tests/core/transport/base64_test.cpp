/*
 * Checks the Base64 encoder, both as one unbroken string and as lines that end in CR LF. Known
 * vectors come first, then random input is compared with a simple reference encoder in this file.
 * The random generators have fixed seeds, so a failure comes back with the same bytes on the next
 * run.
 */
#include "transport/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Case {
    const char* in;
    const char* out;
};
const Case kRfc4648[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                         {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                         {"foobar", "Zm9vYmFy"}};

// Bit by bit, the slow way, to check the table-driven encoder against.
std::string ReferenceBase64(const std::string& in) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        unsigned value = 0;
        const std::size_t count = std::min<std::size_t>(3, in.size() - i);
        for (std::size_t k = 0; k < 3; ++k)
            value = value << 8 | (k < count ? static_cast<unsigned char>(in[i + k]) : 0u);
        // A group of n input bytes yields n + 1 digits, and the rest of the four places are
        // padding.
        for (std::size_t k = 0; k < 4; ++k) out += k <= count ? alphabet[(value >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

}  // namespace

TEST(Base64, Rfc4648Vectors) {
    for (const Case& c : kRfc4648) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(EncodeBase64(c.in), c.out);
    }
}

TEST(Base64, MatchesReferenceForEveryByteValueAndLength) {
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 200; ++length) {
        std::string in(length, '\0');
        for (char& c : in) c = static_cast<char>(random());
        SCOPED_TRACE(length);
        ASSERT_EQ(EncodeBase64(in), ReferenceBase64(in));
    }
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(EncodeBase64(all), ReferenceBase64(all));
}

TEST(Base64, LinesHold57BytesEach) {
    const std::string bytes57(57, 'a');
    const std::string line57 = EncodeBase64(bytes57) + "\r\n";
    // 57 bytes are 19 groups of three, so a full line has 76 digits without padding, plus CR LF.
    ASSERT_EQ(line57.size(), 78u);

    struct LineCase {
        std::size_t length;
        std::string expected;
    };
    // Empty input adds no line end at all, and 114 bytes give exactly two lines with no empty one
    // after them.
    const LineCase cases[] = {
        {0, ""},
        {1, "YQ==\r\n"},
        {57, line57},
        {58, line57 + "YQ==\r\n"},
        {59, line57 + "YWE=\r\n"},
        {114, line57 + line57},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.length);
        // The encoder has to append, so text already in the output must still be there.
        std::string out = "prefix";
        AppendBase64Lines(std::string(c.length, 'a'), &out);
        EXPECT_EQ(out, "prefix" + c.expected);
    }
}

// Every line length and every way a line can end near the input's end, with random bytes, against
// the reference: the SIMD lines read and write ahead, and must not let that show.
TEST(Base64, LinesMatchReferenceForEveryLengthNearLineEdges) {
    std::mt19937 random(3);
    // The lengths run from 0 to 286, which is five full lines and one byte more.
    for (std::size_t length = 0; length < 57 * 5 + 2; ++length) {
        std::string in(length, '\0');
        for (char& c : in) c = static_cast<char>(random());
        std::string expected;
        for (std::size_t start = 0; start < length; start += 57)
            expected += ReferenceBase64(in.substr(start, 57)) + "\r\n";
        std::string out;
        AppendBase64Lines(in, &out);
        ASSERT_EQ(out, expected) << "length " << length;
    }
}

/*
 * Checks the UTF-8 helpers: validity, counting, decoding, and conversion to and from Latin-1 and
 * UTF-16. Malformed input is never an error here: a bad byte is read as one Latin-1 character, and
 * what cannot be encoded turns into a replacement.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

struct ValidityCase {
    const char* name;
    std::string bytes;
    bool valid;
    // A well-formed sequence counts as one, and so does each byte that belongs to none: the
    // cut-off \xE2\x82 gives 2.
    std::size_t characters;
};

const ValidityCase kValidity[] = {
    {"ascii", "plain", true, 5},
    {"two_byte", "Zo\xC3\xA9", true, 3},
    {"three_byte", "\xE2\x82\xAC", true, 1},
    {"four_byte", "\xF0\x9F\x98\x80", true, 1},
    {"latin1_byte_alone", "Zo\xE9", false, 3},
    {"stray_continuation", "a\x80z", false, 3},
    {"truncated_sequence", "\xE2\x82", false, 2},
    {"overlong_slash", "\xC0\xAF", false, 2},
    {"surrogate_encoded", "\xED\xA0\x80", false, 3},
    {"past_u10ffff", "\xF4\x90\x80\x80", false, 4},
};

TEST(Utf8, ValidityAndCharacterCount) {
    for (const ValidityCase& c : kValidity) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
        EXPECT_EQ(CountCharacters(c.bytes), c.characters);
    }
}

// Every length around the word-at-a-time steps, with one high byte at each place, or none.
TEST(Utf8, IsAsciiFindsAHighByteAnywhere) {
    for (std::size_t length = 0; length <= 70; ++length) {
        const std::string ascii(length, 'a');
        EXPECT_TRUE(IsAscii(ascii)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (const char high : {'\x80', '\xff'}) {
                std::string text = ascii;
                text[at] = high;
                EXPECT_FALSE(IsAscii(text)) << length << " at " << at;
            }
        }
    }
    // The length is given because the text contains a zero byte, which would otherwise end it
    // after \x7f.
    EXPECT_TRUE(IsAscii(std::string_view("\x7f\x00\x01", 3)));
}

TEST(Utf8, MalformedBytesStandForTheirLatin1Characters) {
    // E9 would open a three-byte sequence, but x cannot continue it, so only one byte is consumed.
    std::size_t position = 0;
    EXPECT_EQ(DecodeCharacter("\xE9x", position), U'\u00E9');
    EXPECT_EQ(position, 1u);
    EXPECT_TRUE(FitsLatin1("Zo\xE9"));
    EXPECT_EQ(Utf8ToLatin1("Zo\xE9"), "Zo\xE9");
}

TEST(Utf8, Latin1ConversionBothWays) {
    std::string all;
    for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
    const std::string utf8 = Latin1ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_TRUE(FitsLatin1(utf8));
    EXPECT_EQ(Utf8ToLatin1(utf8), all);
    EXPECT_EQ(Latin1ToUtf8("Zo\xE9\x7F\x80\xFF"), "Zo\xC3\xA9\x7F\xC2\x80\xC3\xBF");
    EXPECT_EQ(Latin1ToUtf8(""), "");

    EXPECT_FALSE(FitsLatin1("5 \xE2\x82\xAC"));
    // Each character beyond Latin-1 becomes a single question mark, whether it took three bytes or
    // four.
    EXPECT_EQ(Utf8ToLatin1("5 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xF0\x9F\x98\x80 \xC3\xA9"), "5 ? ?q? ? \xE9");
}

TEST(Utf8, Utf16RoundTripAndLoneSurrogates) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u16string units = Utf8ToUtf16(text);
    EXPECT_EQ(units, (std::u16string{u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(units), text);
    // Each lone surrogate becomes U+FFFD. The literal is split before the a, which would otherwise
    // be read as another digit of the \xBD escape.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00, u'a', 0xD800}), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
}

TEST(Utf8, AppendReplacesWhatIsNoCharacter) {
    std::string out;
    AppendUtf8(0xD800, out);
    AppendUtf8(0x110000, out);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace

/*
 * Fixes the byte format of archive strings and 32-bit integers from both sides, writer and reader.
 * Text is UTF-8 in memory; in the file it is one ISO-8859-1 byte per character after a length
 * prefix, or, if a character doesn't fit, UTF-16 with the low byte first after the mark FF FE FF
 * and a count. The tables hold exact bytes, which the tests compare with the writer's output or
 * feed to the reader. The reader takes more than the writer produces, such as prefixes longer than
 * needed.
 */
#include "fileio/archivereader.h"
#include "fileio/archivewriter.h"

#include <gtest/gtest.h>

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string Written(std::string_view text) {
    std::string out;
    // The writer works on the string it is given, so the result is complete once this temporary is
    // gone.
    CArchiveWriter(out).WriteString(text);
    return out;
}

struct PrefixCase {
    const char* name;
    std::size_t length;
    std::string prefix;
};

// Lengths on both sides of each change of form. 254 is the last one-byte length because FF
// announces a longer form. In three bytes 65534 would read FF FE FF, the same as the wide mark, so
// it takes seven. 70000 is 0x00011170, stored as 70 11 01 00.
const PrefixCase kPrefixes[] = {
    {"empty", 0, Bytes({0x00})},
    {"longest_one_byte", 254, Bytes({0xFE})},
    {"shortest_three_byte", 255, Bytes({0xFF, 0xFF, 0x00})},
    {"longest_three_byte", 65533, Bytes({0xFF, 0xFD, 0xFF})},
    {"shortest_seven_byte_skips_the_wide_mark", 65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
    {"seven_byte", 70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
};

TEST(ArchiveString, WriterUsesTheShortestPrefixAndReaderReadsItBack) {
    for (const PrefixCase& c : kPrefixes) {
        SCOPED_TRACE(c.name);
        // One ISO-8859-1 character at the end: one byte in the file, two in the UTF-8 text.
        std::string onDisk(c.length, 'q');
        std::string text = onDisk;
        // The empty case has no last character to replace, and back() on an empty string is
        // undefined.
        if (!text.empty()) {
            onDisk.back() = '\xE9';
            text.back() = '\xC3';
            text += '\xA9';
        }
        const std::string out = Written(text);
        // The prefix counts bytes in the file: text is one byte longer than onDisk here, and that
        // byte must not be counted.
        ASSERT_EQ(out.size(), c.prefix.size() + c.length);
        EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix);
        EXPECT_EQ(out.substr(c.prefix.size()), onDisk);

        CArchiveReader reader(out);
        std::string back;
        ASSERT_TRUE(reader.ReadString(back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

// Plain ASCII, written straight, takes the same prefixes and bytes as any narrow text.
TEST(ArchiveString, AsciiTextIsWrittenAsItIsWithTheShortestPrefix) {
    for (const PrefixCase& c : kPrefixes) {
        SCOPED_TRACE(c.name);
        const std::string text(c.length, 'q');
        EXPECT_EQ(Written(text), c.prefix + text);
    }
}

TEST(ArchiveString, ReaderAcceptsLongerPrefixFormsThanNeeded) {
    // Length 2 in the three-byte form, then length 1 in the seven-byte form. Two strings in a row
    // also show that the first read stops at the right byte.
    const std::string bytes = Bytes({0xFF, 0x02, 0x00, 'h', 'i', 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, '!'});
    CArchiveReader reader(bytes);
    std::string first, second;
    ASSERT_TRUE(reader.ReadString(first));
    ASSERT_TRUE(reader.ReadString(second));
    EXPECT_EQ(first, "hi");
    EXPECT_EQ(second, "!");
}

struct WideCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// The count is in UTF-16 units, neither bytes nor characters: the emoji is the pair D83D DE00,
// which with 'z' makes 3. Half a pair alone becomes U+FFFD and the text after it is kept. The
// count may itself use a longer prefix, as in the last case.
const WideCase kWide[] = {
    {"ascii_and_latin1", Bytes({0xFF, 0xFE, 0xFF, 0x02, 'A', 0x00, 0xE9, 0x00}), "A\xC3\xA9"},
    {"outside_latin1_kept", Bytes({0xFF, 0xFE, 0xFF, 0x02, 0xAC, 0x20, 'x', 0x00}), "\u20ACx"},
    {"surrogate_pair_is_one_character", Bytes({0xFF, 0xFE, 0xFF, 0x03, 0x3D, 0xD8, 0x00, 0xDE, 'z', 0x00}),
     "\U0001F600z"},
    {"lone_low_surrogate_is_replaced", Bytes({0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xDC}), "\uFFFD"},
    {"lone_high_surrogate_before_text", Bytes({0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 'y', 0x00}), "\uFFFDy"},
    {"empty", Bytes({0xFF, 0xFE, 0xFF, 0x00}), ""},
    {"three_byte_count", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 'k', 0x00}), "k"},
};

TEST(ArchiveString, WideTextIsReadAsUtf8) {
    for (const WideCase& c : kWide) {
        SCOPED_TRACE(c.name);
        CArchiveReader reader(c.bytes);
        std::string text;
        ASSERT_TRUE(reader.ReadString(text));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

TEST(ArchiveString, NarrowBytesAreReadAsLatin1) {
    const std::string bytes = Bytes({0x03, 'Z', 'o', 0xE9});
    CArchiveReader reader(bytes);
    std::string text;
    ASSERT_TRUE(reader.ReadString(text));
    EXPECT_EQ(text, "Zo\xC3\xA9");
}

struct ScriptCase {
    const char* name;
    const char* text;
};

// The mixed entries show that one character outside ISO-8859-1 makes the whole string wide,
// including the part that would fit.
const ScriptCase kScripts[] = {
    {"greek", "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"},
    {"cyrillic", "\u041F\u0440\u0438\u0432\u0435\u0442"},
    {"chinese", "\u4F60\u597D\uFF0C\u4E16\u754C"},
    {"arabic", "\u0645\u0631\u062D\u0628\u0627"},
    {"emoji", "ok \U0001F600\U0001F44D"},
    {"euro_with_latin1", "\u20AC 5 Zo\u00E9"},
};

TEST(ArchiveString, TextOutsideLatin1IsWrittenWideAndReadBack) {
    for (const ScriptCase& c : kScripts) {
        SCOPED_TRACE(c.name);
        const std::string out = Written(c.text);
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out.substr(0, 3), Bytes({0xFF, 0xFE, 0xFF}));
        CArchiveReader reader(out);
        std::string back;
        ASSERT_TRUE(reader.ReadString(back));
        EXPECT_EQ(back, c.text);
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

TEST(ArchiveString, WideFormCountsUtf16UnitsInTheShortestPrefix) {
    // The euro sign is one unit and the emoji two, hence a count of 3.
    EXPECT_EQ(Written("\u20AC\U0001F600"), Bytes({0xFF, 0xFE, 0xFF, 0x03, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));
    std::string long_text;
    for (int i = 0; i < 300; ++i) long_text += "\u03B1";
    const std::string out = Written(long_text);
    // 300 units are 0x012C, so the count takes the three-byte form FF 2C 01 after the three bytes
    // of the mark; the text is 300 times two bytes.
    EXPECT_EQ(out.substr(0, 6), Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}));
    EXPECT_EQ(out.size(), 6u + 600u);
}

struct BadCase {
    const char* name;
    std::string bytes;
};

// The huge lengths are 0x7FFFFFFF with hardly any bytes behind them. In the wide case, doubling
// that count for the size in bytes would overflow a signed 32-bit integer. The wide mark may stand
// once; a second one in place of the count is refused.
const BadCase kBad[] = {
    {"nothing", ""},
    {"text_shorter_than_prefix", Bytes({0x05, 'a', 'b', 'c'})},
    {"three_byte_prefix_cut", Bytes({0xFF, 0x01})},
    {"seven_byte_prefix_cut", Bytes({0xFF, 0xFF, 0xFF, 0x10, 0x00})},
    {"huge_length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
    {"wide_mark_without_count", Bytes({0xFF, 0xFE, 0xFF})},
    {"wide_count_beyond_end", Bytes({0xFF, 0xFE, 0xFF, 0x03, 'a', 0x00, 'b'})},
    {"wide_huge_count", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0})},
    {"wide_mark_twice", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00})},
};

TEST(ArchiveString, ReaderRejectsInputThatEndsEarly) {
    for (const BadCase& c : kBad) {
        SCOPED_TRACE(c.name);
        CArchiveReader reader(c.bytes);
        std::string text;
        EXPECT_FALSE(reader.ReadString(text));
    }
}

TEST(ArchiveInt32, LittleEndianSignedRoundTripAndShortInput) {
    std::string out;
    CArchiveWriter writer(out);
    writer.WriteInt32(1);
    writer.WriteInt32(-2);
    writer.WriteInt32(0x7FFFFFFF);
    EXPECT_EQ(out, Bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));

    // Leaves three of the four bytes of the last integer.
    const std::string cut = out.substr(0, 11);
    CArchiveReader reader(cut);
    std::int32_t value = 0;
    ASSERT_TRUE(reader.ReadInt32(value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(reader.ReadInt32(value));
    EXPECT_EQ(value, -2);
    EXPECT_FALSE(reader.ReadInt32(value));
    // The failed read consumed nothing: the three bytes are still there.
    EXPECT_EQ(reader.Remaining(), 3u);
}

}  // namespace

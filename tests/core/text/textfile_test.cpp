/*
 * Checks the conversion between the bytes of a text file and UTF-8 in both directions. Reading
 * drops a UTF-8 mark at the start and falls back to Latin-1 if the bytes are not well formed.
 * Writing prefers Latin-1.
 */
#include "text/textfile.h"

#include <gtest/gtest.h>

namespace {

struct ReadCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// The choice is made for the text as a whole. In mixed_is_latin1 the lone 0xE9 makes it malformed,
// so the valid pair before it is also read as two Latin-1 characters.
const ReadCase kReads[] = {
    {"ascii_unchanged", "Delimiter:;\r\na;b", "Delimiter:;\r\na;b"},
    {"latin1_accent", "Zo\xE9;\xC4rger", "Zo\xC3\xA9;\xC3\x84rger"},
    {"utf8_multibyte", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7;\xE4\xBD\xA0", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7;\xE4\xBD\xA0"},
    {"utf8_mark_dropped", "\xEF\xBB\xBFSubject:Hi", "Subject:Hi"},
    {"utf8_mark_with_ascii_only", "\xEF\xBB\xBF" "a", "a"},
    {"mixed_is_latin1", "\xC3\xA9 and \xE9", "\xC3\x83\xC2\xA9 and \xC3\xA9"},
    {"mark_then_damaged_bytes", "\xEF\xBB\xBFx\xE9", "x\xC3\xA9"},
};

TEST(TextFile, ReadsUtf8WhenMarkedOrWellFormedElseLatin1) {
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFileToUtf8(c.bytes), c.text);
    }
}

TEST(TextFile, WritesLatin1WhenEveryCharacterFitsElseUtf8) {
    EXPECT_EQ(Utf8ToTextFile("Zo\xC3\xA9\r\nplain"), "Zo\xE9\r\nplain");
    EXPECT_EQ(Utf8ToTextFile("Zo\xC3\xA9 \xE2\x82\xAC"), "Zo\xC3\xA9 \xE2\x82\xAC");
    const std::string greek = "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1";
    EXPECT_EQ(TextFileToUtf8(Utf8ToTextFile(greek)), greek);
    const std::string latin = "\xC3\x84rger \xC3\xBC" "ber";
    EXPECT_EQ(TextFileToUtf8(Utf8ToTextFile(latin)), latin);
}

}  // namespace

/*
 * Checks the function that breaks text into lines of a given width, along with the predicate that
 * tells beforehand whether formatting would change anything. A table pins down exact results for
 * single rules, then random texts test properties that hold for any input. Both tests compare the
 * predicate with the real output, so the two functions cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "template/lineformatter.h"

namespace {

struct FormatCase {
    const char* rule;
    int width;
    std::string in;
    std::string out;
};

std::string Format(const std::string& text, int width)
{
    std::string result;
    FormatLines(text, width, result);
    return result;
}

TEST(LineFormatter, BreaksLinesAtTheWidth)
{
    const std::string letters100(100, 'a');
    // A line ending in LF may hold width + 1 characters before it, which leaves room for a CR: at
    // width 10, eleven letters and LF stay, but eleven letters and CRLF are cut. A longer line
    // breaks at the last blank at index 1 to width, and that blank is dropped. Without one it is
    // cut at the width, and a stretch with no blank at all gets an extra LF at its end. Width
    // counts UTF-8 characters, with a malformed byte counting as one.
    const FormatCase cases[] = {
        {"no_blank_line_chunked_crlf_kept", 72, letters100 + "\r\n",
         std::string(72, 'a') + "\n" + std::string(28, 'a') + "\r\n\n"},
        {"wrap_at_last_blank", 10, "aaaa bbbb cccc\r\n", "aaaa bbbb\ncccc\r\n"},
        {"width_plus_crlf_untouched", 10, "aaaaaaaaaa\r\nb", "aaaaaaaaaa\r\nb"},
        {"width_plus_one_bare_lf_untouched", 10, "aaaaaaaaaaa\nb", "aaaaaaaaaaa\nb"},
        {"width_plus_one_crlf_chunked", 10, "aaaaaaaaaaa\r\n", "aaaaaaaaaa\na\r\n\n"},
        {"last_piece_of_width_untouched", 10, "aaaaaaaaaa", "aaaaaaaaaa"},
        {"last_piece_over_width_chunked", 10, "aaaaaaaaaaa", "aaaaaaaaaa\na\n"},
        {"last_piece_exact_multiple", 3, "abcdef", "abc\ndef\n"},
        {"last_piece_wrapped_rest_kept", 5, "abc\tdefgh", "abc\ndefgh"},
        {"first_blank_beyond_width", 10, "abcdefghijklmn opq\r\n", "abcdefghij\nklmn opq\r\n"},
        {"cut_then_wrap_further", 4, "abcdefgh ij kl\n", "abcd\nefgh\nij\nkl\n"},
        {"blank_at_zero_never_break", 5, " abcdefgh\n", " abcd\nefgh\n"},
        {"blank_just_beyond_width_is_break", 5, "abcde fgh\n", "abcde\nfgh\n"},
        {"only_blanks", 3, "      \n", "   \n  \n"},
        {"several_lines_mixed", 5, "ab\r\n\r\nabcdefg\r\nxy z w q\r\nok", "ab\r\n\r\nabcde\nfg\r\n\nxy z\nw q\r\nok"},
        {"width_one", 1, "ab cd\n", "a\nb\nc\nd\n\n"},
        {"empty", 10, "", ""},
        {"high_bytes_count_as_characters", 2, "\xE9\xE9\xE9", "\xE9\xE9\n\xE9\n"},
        {"utf8_line_of_width_untouched", 4, "\u03B1\u03B2\u03B3\u03B4\r\nx", "\u03B1\u03B2\u03B3\u03B4\r\nx"},
        {"utf8_chunked_by_characters", 3, "\u03B1\u03B2\u03B3\u03B4\u03B5", "\u03B1\u03B2\u03B3\n\u03B4\u03B5\n"},
        {"utf8_wrapped_by_characters", 7, "\u041F\u0440\u0438 \u0432\u0435\u0442 \u043C\u0438\u0440\n",
         "\u041F\u0440\u0438 \u0432\u0435\u0442\n\u043C\u0438\u0440\n"},
        {"emoji_is_one_character", 2, "\U0001F600\U0001F600\U0001F600", "\U0001F600\U0001F600\n\U0001F600\n"},
        {"zero_width_unformatted", 0, letters100 + " x\r\n", letters100 + " x\r\n"},
        {"negative_width_unformatted", -5, letters100, letters100},
        {"huge_width_unformatted", INT_MAX, letters100 + "\n" + letters100, letters100 + "\n" + letters100},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(Format(c.in, c.width), c.out);
        EXPECT_EQ(FormatLinesLeavesUnchanged(c.in, c.width), c.out == c.in);
    }
}

TEST(LineFormatter, AppendsToWhatTheResultHolds)
{
    // Only the new text counts towards the width: "aaaa" fills all 4 columns although "kept|"
    // already stands before it.
    std::string result = "kept|";
    FormatLines("aaaa bbbb", 4, result);
    EXPECT_EQ(result, "kept|aaaa\nbbbb");
}

// Formatting only drops the blank it breaks at and inserts LFs, and leaves no line longer than
// width + 1 (a CR before an LF counts). Random texts over a small alphabet hit every branch.
TEST(LineFormatter, LosesNoTextAndBoundsEveryLine)
{
    // The fixed seed yields the same texts on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    // Repeated letters make words long enough to be cut, and \xF0 is a UTF-8 lead byte that never
    // gets its continuation bytes here.
    const std::string alphabet = "aaaabbbbcc  \t\r\n\xF0";
    // Blanks and LFs are what formatting may drop or add, so they are removed from both sides
    // before comparing. CRs stay in and must survive.
    const auto strip = [](const std::string& text) {
        std::string kept;
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\n')
                kept += c;
        return kept;
    };
    for (int round = 0; round < 2000; ++round) {
        const int width = 1 + static_cast<int>(random() % 12);
        std::string text(random() % 80, 'a');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        const std::string out = Format(text, width);
        SCOPED_TRACE(::testing::Message() << "width " << width << " text '" << text << "'");
        ASSERT_EQ(FormatLinesLeavesUnchanged(text, width), out == text);
        ASSERT_EQ(strip(out), strip(text));
        // Each line is formatted on its own, wherever the scan for line ends lands in the text.
        std::string byLine;
        for (std::size_t start = 0; start < text.size();) {
            // Without a further LF, find returns npos and the minimum picks the last index. For
            // "ab\ncd" the pieces are "ab\n" and "cd". The loop condition keeps size() - 1 from
            // being reached with empty text.
            const std::size_t end = std::min(text.find('\n', start), text.size() - 1);
            byLine += Format(text.substr(start, end - start + 1), width);
            start = end + 1;
        }
        ASSERT_EQ(out, byLine);
        std::size_t lineStart = 0;
        // Running one past the end also measures a last line that has no LF. Bytes can stand for
        // characters here, as no multi-byte character can form from this alphabet.
        for (std::size_t i = 0; i <= out.size(); ++i) {
            if (i == out.size() || out[i] == '\n') {
                ASSERT_LE(i - lineStart, static_cast<std::size_t>(width) + 1);
                lineStart = i + 1;
            }
        }
    }
}

} // namespace

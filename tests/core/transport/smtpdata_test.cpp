/*
 * Checks the SMTP data stream made from a mail text: CR LF line ends, doubled leading periods and
 * the closing end-of-data mark. Fixed tables give the expected bytes, and ReferenceSmtpData works
 * them out byte by byte for random texts. ToSmtpData returns the stream as one string, while
 * ForEachSmtpDataPiece hands it to a callback in pieces and takes the text whole or already cut
 * up; both must give the same bytes. The random generators have fixed seeds, so a failing text
 * comes back on the next run.
 */
#include "transport/smtpdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <span>
#include <string_view>
#include <vector>
#include <string>

namespace {

struct Case {
    const char* name;
    std::string in;
    std::string out;
};

// A run of CRs before LF shrinks to one CR LF in the body, but CR CR LF inside the header vanishes
// and joins the two lines, so "A: 1" and "B: 2" become "A: 1B: 2". Only an empty line makes what
// stands before it a header; without one the body rule holds throughout.
const Case kCases[] = {
    {"empty_text", "", "\r\n.\r\n"},
    {"no_final_line_end", "H: v\r\n\r\nbody", "H: v\r\n\r\nbody\r\n.\r\n"},
    {"ends_in_crlf", "H: v\r\n\r\nbody\r\n", "H: v\r\n\r\nbody\r\n.\r\n"},
    {"dot_line_doubled", "H: v\r\n\r\na\r\n.hidden\r\nb", "H: v\r\n\r\na\r\n..hidden\r\nb\r\n.\r\n"},
    {"lone_dot_line", "H: v\r\n\r\na\r\n.\r\nb", "H: v\r\n\r\na\r\n..\r\nb\r\n.\r\n"},
    {"dots_inside_line_kept", "H: v\r\n\r\na.b..c\r\n", "H: v\r\n\r\na.b..c\r\n.\r\n"},
    {"first_byte_dot_doubled", ".x", "..x\r\n.\r\n"},
    {"first_byte_lf", "\nx", "\r\nx\r\n.\r\n"},
    {"bare_lf_becomes_crlf", "H: v\r\n\r\na\nb\n", "H: v\r\n\r\na\r\nb\r\n.\r\n"},
    {"dot_after_bare_lf_doubled", "H: v\r\n\r\na\n.b", "H: v\r\n\r\na\r\n..b\r\n.\r\n"},
    {"bare_lf_ending_gets_full_mark", "H: v\r\n\r\nwrapped\n", "H: v\r\n\r\nwrapped\r\n.\r\n"},
    {"cr_run_shrinks_in_body", "H: v\r\n\r\na\r\r\r\nb", "H: v\r\n\r\na\r\nb\r\n.\r\n"},
    {"bare_cr_becomes_crlf", "H: v\r\n\r\na\rb", "H: v\r\n\r\na\r\nb\r\n.\r\n"},
    {"ends_in_cr", "H: v\r\n\r\na\r", "H: v\r\n\r\na\r\n.\r\n"},
    {"bare_cr_run_is_one_line_end", "H: v\r\n\r\na\r\r\rb", "H: v\r\n\r\na\r\nb\r\n.\r\n"},
    {"dot_after_bare_cr_doubled", "H: v\r\n\r\na\r.b", "H: v\r\n\r\na\r\n..b\r\n.\r\n"},
    // A field value that would end the data and start a second mail on a receiver taking a
    // bare CR for a line end.
    {"cr_smuggling_value", "H: v\r\n\r\na\r.\rMAIL FROM:<x>", "H: v\r\n\r\na\r\n..\r\nMAIL FROM:<x>\r\n.\r\n"},
    {"bare_cr_in_header", "A: 1\rB: 2\r\n\r\nx", "A: 1\r\nB: 2\r\n\r\nx\r\n.\r\n"},
    {"crcrlf_in_header_dropped", "A: 1\r\r\nB: 2\r\n\r\nbody", "A: 1B: 2\r\n\r\nbody\r\n.\r\n"},
    {"dot_after_dropped_header_crcrlf", "A\r\r\n.B\r\n\r\nx", "A..B\r\n\r\nx\r\n.\r\n"},
    {"crcrlf_without_header_end_shrinks", "A\r\r\nB", "A\r\nB\r\n.\r\n"},
    {"crcrlf_after_header_end_shrinks", "A: 1\r\n\r\nb\r\r\nc", "A: 1\r\n\r\nb\r\nc\r\n.\r\n"},
};

// GoogleTest finds this through the namespace of Case, so it must stay beside the type; a failure
// then shows the name instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The rules one byte at a time, the plain way, for the line-wise fast path to be checked against.
std::string ReferenceSmtpData(const std::string& m) {
    // With no empty line this is npos, and the dropping of CR CR LF below is switched off.
    const std::size_t headerEnd = m.find("\r\n\r\n");
    std::string out;
    // Starts as if a line had just ended, so a period as the very first byte is doubled: .x
    // becomes ..x.
    char previous = '\n';
    for (std::size_t i = 0; i < m.size(); ++i) {
        const char c = m[i];
        // Matches exactly two CRs before LF. With three, the test fails at the first CR and the
        // run below takes them all, so they leave as one CR LF even in the header.
        if (c == '\r' && headerEnd != std::string::npos && i < headerEnd && i + 2 < m.size() && m[i + 1] == '\r' &&
            m[i + 2] == '\n') {
            i += 2;
            // Nothing was written, yet the next byte counts as the start of a line: "A", CR CR LF,
            // ".B" gives "A..B".
            previous = '\n';
            continue;
        }
        if (c == '\r') {
            // Takes the whole run of CRs at once and leaves i on its last one, so the loop goes on
            // with the byte behind it. Before LF the run leaves one CR and the next round adds the
            // LF; otherwise the run itself is one line end, so a, three CRs and b give a, CR LF,
            // b.
            std::size_t next = i + 1;
            while (next < m.size() && m[next] == '\r') ++next;
            i = next - 1;
            if (next < m.size() && m[next] == '\n') {
                if (previous != '\r') out += '\r';
            } else {
                out += "\r\n";
                previous = '\n';
                continue;
            }
        } else if (c == '\n') {
            // After a run of CRs the CR is already out; a bare LF gets its own here.
            if (previous != '\r') out += '\r';
            out += '\n';
        } else {
            // Bare CR, bare LF and CR LF all leave LF in previous, so a period after any of them
            // is doubled.
            if (c == '.' && previous == '\n') out += '.';
            out += c;
        }
        previous = c;
    }
    // A text ending in CR or LF has had its CR LF written by the loop, so only the period line
    // follows. Any other text, the empty one too, needs a CR LF first. A dropped CR CR LF can't be
    // the last thing in the text, as the header's end still comes after it.
    return out + ((!m.empty() && (m.back() == '\n' || m.back() == '\r')) ? ".\r\n" : "\r\n.\r\n");
}

// Texts of every mix: long clean stretches (which go out as views) between rare changes.
std::string RandomText(std::mt19937& random) {
    // The double CR LF among the pieces gives some texts a header, so both treatments of CR CR LF
    // come up.
    static const char* const kPieces[] = {"\r\n", "\n", "\r", ".", "\r\r\n", "\r\n\r\n", "abc", " "};
    std::string text;
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
        // About one piece in eight has a line of up to 2999 plain bytes put before it.
        if (random() % 8 == 0) text += std::string(random() % 3000, 'x') + "\r\n";
        text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    }
    return text;
}

class ToSmtpDataCases : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(ToSmtpDataCases, Transforms) { EXPECT_EQ(ToSmtpData(GetParam().in), GetParam().out); }

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, ToSmtpDataCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Whatever the text, the stream has only CR LF line ends and the end-of-data mark only at its end,
// so no server can cut the mail short or wait for more.
TEST(ToSmtpData, RandomTextsEndExactlyOnceWithoutBareLfOrCr) {
    std::mt19937 random(11);
    // A plain array without a closing zero, so sizeof gives just the five bytes to draw from.
    const char alphabet[] = {'\r', '\n', '.', 'a', ' '};
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, 'a');
        for (char& c : text) c = alphabet[random() % sizeof alphabet];
        const std::string data = ToSmtpData(text);
        SCOPED_TRACE(::testing::PrintToString(text));
        // Five bytes are the bare mark, which is what an empty text gives. The check also keeps
        // size() - 5 below from wrapping around.
        ASSERT_GE(data.size(), 5u);
        ASSERT_EQ(data.substr(data.size() - 5), "\r\n.\r\n");
        // The search returns the first match, so finding the one at the end proves that there is
        // none before it.
        ASSERT_EQ(data.find("\r\n.\r\n"), data.size() - 5);
        if (data.size() > 5) {
            // The stream's start is also the start of a line, so a lone period there would end the
            // data at once. The search above can't see that, as no CR LF stands before it.
            ASSERT_NE(data.substr(0, 3), ".\r\n");
        }
        // LF only after CR and CR only before LF: together they leave nothing but whole pairs.
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data[i] == '\n') {
                ASSERT_TRUE(i > 0 && data[i - 1] == '\r') << "bare LF at " << i;
            }
            if (data[i] == '\r') {
                ASSERT_TRUE(i + 1 < data.size() && data[i + 1] == '\n') << "bare CR at " << i;
            }
        }
    }
}

TEST(ToSmtpData, MatchesTheByteByByteRulesOnMixedTexts) {
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = RandomText(random);
        ASSERT_EQ(ToSmtpData(text), ReferenceSmtpData(text)) << ::testing::PrintToString(text);
    }
}

// Runs of lines of one length, as base64 is, with a few bytes changed into line bytes or a
// leading period, or dropped: the lines that break the run must take the full rules.
TEST(ToSmtpData, MatchesTheByteByByteRulesOnRunsOfEqualLines) {
    std::mt19937 random(17);
    static const char kChanges[] = {'\r', '\n', '.'};
    for (int round = 0; round < 3000; ++round) {
        // From 14 to 103 bytes, the same for all lines of one text.
        const std::size_t lineLength = 14 + random() % 90;
        std::string text;
        // Counts down to zero inclusive, so there are 1 to 40 lines and the text is never empty.
        for (int line = static_cast<int>(random() % 40); line >= 0; --line)
            text += std::string(lineLength, static_cast<char>('A' + random() % 26)) + "\r\n";
        for (int change = static_cast<int>(random() % 4); change > 0; --change) {
            // The shortest text has 16 bytes and at most three get erased, so the division is
            // never by zero.
            const std::size_t at = random() % text.size();
            // Erasing a letter makes one line shorter than its neighbours; erasing half of a line
            // end leaves a bare CR or LF.
            if (random() % 4 == 0)
                text.erase(at, 1);
            else
                text[at] = kChanges[random() % sizeof kChanges];
        }
        ASSERT_EQ(ToSmtpData(text), ReferenceSmtpData(text)) << ::testing::PrintToString(text);
    }
}

TEST(ForEachSmtpDataPiece, PiecesJoinToTheStreamAndNoneIsEmpty) {
    std::mt19937 random(9);
    for (int round = 0; round < 500; ++round) {
        const std::string text = RandomText(random);
        std::string joined;
        // Noted here and asserted after the call, because ASSERT returns without a value and can't
        // stand in a callback that returns bool.
        bool emptyPiece = false;
        ASSERT_TRUE(ForEachSmtpDataPiece(text, [&](std::string_view piece) {
            emptyPiece = emptyPiece || piece.empty();
            joined.append(piece);
            return true;
        }));
        ASSERT_FALSE(emptyPiece);
        ASSERT_EQ(joined, ReferenceSmtpData(text));
    }
}

TEST(ForEachSmtpDataPiece, LongUnchangedTextIsNotCopiedAndAFailedPieceStopsTheStream) {
    const std::string mail = "H: v\r\n\r\n" + std::string(100000, 'a') + "\r\n.x\r\n" + std::string(5000, 'b');
    // Holds views, not copies, so that the first one's address can be compared with the mail's
    // own.
    std::vector<std::string_view> pieces;
    ASSERT_TRUE(ForEachSmtpDataPiece(mail, [&](std::string_view piece) {
        pieces.push_back(piece);
        return true;
    }));
    ASSERT_FALSE(pieces.empty());
    // The first stretch, up to the dotted line, is a view into the mail itself.
    EXPECT_EQ(pieces.front().data(), mail.data());
    // That is 100010: 8 header bytes, 100000 letters and CR LF. The view has to stop there because
    // an extra period goes in next.
    EXPECT_EQ(pieces.front().size(), mail.find(".x"));

    int calls = 0;
    // Accepts the first piece and refuses the second; a count of exactly two shows that no piece
    // is offered after a refusal.
    EXPECT_FALSE(ForEachSmtpDataPiece(mail, [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

// A stretch promised clean is taken unread only when it starts a line and ends in CR LF outside
// a leading period; any other is looked at as usual, so the stream stays that of ToSmtpData.
TEST(ForEachSmtpDataPiece, CleanStretchesThatBreakThePromiseAtTheirEndsAreIgnored) {
    const std::string text = "H: v\r\n\r\n.dot\r\nbare\nab\r\ncd\r\nlast";
    const auto at = [&](const char* piece) { return text.find(piece); };
    struct RangeCase {
        const char* name;
        TextRange range;
    };
    // A range is a begin offset and an end offset just past its last byte. The leading_period row
    // covers 8 to 14, the line .dot with its CR LF; passed on unread it would lose its second
    // period. Only kept_promise, 19 to 27, covers whole lines that need no change.
    const RangeCase cases[] = {
        {"leading_period", {at(".dot"), at("bare")}},
        {"ends_in_bare_lf", {at("bare"), at("ab")}},
        {"not_at_a_line_start", {at("b\r\ncd"), at("cd")}},
        {"past_the_end", {at("cd"), text.size() + 10}},
        {"empty", {at("ab"), at("ab")}},
        {"unended_last_line", {at("last"), text.size()}},
        {"kept_promise", {at("ab"), at("last")}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string streamed;
        const TextRange ranges[] = {c.range};
        ASSERT_TRUE(ForEachSmtpDataPiece(
            text,
            [&](std::string_view piece) {
                streamed.append(piece);
                return true;
            },
            ranges));
        // The expected stream is made without any promise, so a range may never alter the bytes.
        EXPECT_EQ(streamed, ToSmtpData(text));
    }
}

namespace {

// Streams the pieces and joins what comes out. The views point into the caller's strings, which
// therefore have to live until the call returns. The default for cleanLines promises nothing, so
// all bytes are read.
std::string StreamPieces(const std::vector<std::string>& pieces, std::span<const TextRange> cleanLines = {}) {
    const std::vector<std::string_view> views(pieces.begin(), pieces.end());
    std::string streamed;
    const bool done = ForEachSmtpDataPiece(
        std::span<const std::string_view>(views),
        [&](std::string_view piece) {
            EXPECT_FALSE(piece.empty());
            streamed.append(piece);
            return true;
        },
        cleanLines);
    EXPECT_TRUE(done);
    return streamed;
}

std::string Joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
}

// out is the stream of the joined text, as the places of the cuts must not show in it.
struct PiecesCase {
    const char* name;
    std::vector<std::string> pieces;
    std::string out;
};

// Many rows cut where the right output depends on a neighbouring piece. A CR at the end of a piece
// can't be judged until the next byte is known: followed by a piece starting with LF it is half of
// one line end, followed by .b it is a line end of its own and the period is doubled. Empty pieces
// in between must not count as a line start or as the end of the text.
const PiecesCase kPiecesCases[] = {
    {"dot_at_piece_start_after_crlf", {"H: v\r\n\r\na\r\n", ".b\r\n"}, "H: v\r\n\r\na\r\n..b\r\n.\r\n"},
    {"dot_at_piece_start_mid_line", {"H: v\r\n\r\na", ".b"}, "H: v\r\n\r\na.b\r\n.\r\n"},
    {"dot_at_piece_start_after_bare_lf", {"H: v\r\n\r\na\n", ".b"}, "H: v\r\n\r\na\r\n..b\r\n.\r\n"},
    {"dot_at_piece_start_after_bare_cr", {"H: v\r\n\r\na\r", ".b"}, "H: v\r\n\r\na\r\n..b\r\n.\r\n"},
    {"dot_after_lf_that_starts_a_piece", {"H: v\r\n\r\na\r", "\n.b"}, "H: v\r\n\r\na\r\n..b\r\n.\r\n"},
    {"cr_and_lf_split", {"H: v\r\n\r\na\r", "\nb"}, "H: v\r\n\r\na\r\nb\r\n.\r\n"},
    {"cr_run_split", {"H: v\r\n\r\na\r\r", "\r\nb"}, "H: v\r\n\r\na\r\nb\r\n.\r\n"},
    {"lf_alone_in_a_piece", {"H: v\r\n\r\na\r", "\n", ".b"}, "H: v\r\n\r\na\r\n..b\r\n.\r\n"},
    {"header_crcrlf_split", {"A: 1\r", "\r\nB: 2\r\n\r\nx"}, "A: 1B: 2\r\n\r\nx\r\n.\r\n"},
    {"header_end_split_keeps_later_crcrlf", {"A: 1\r\n\r", "\nA\r\r\nB"}, "A: 1\r\n\r\nA\r\nB\r\n.\r\n"},
    {"header_end_found_across_pieces", {"A\r\r\nB\r\n", "\r\nx"}, "AB\r\n\r\nx\r\n.\r\n"},
    {"line_across_three_pieces", {"H: v\r\n\r\nab", "cd", "ef\r\n.g"}, "H: v\r\n\r\nabcdef\r\n..g\r\n.\r\n"},
    {"empty_pieces_between", {"", "H: v\r\n\r\n", "", ".body", ""}, "H: v\r\n\r\n..body\r\n.\r\n"},
    {"all_pieces_empty", {"", "", ""}, "\r\n.\r\n"},
    {"no_pieces", {}, "\r\n.\r\n"},
    {"body_without_crlf_then_tail", {"H: v\r\n\r\n", "last", "\r\n--end--"}, "H: v\r\n\r\nlast\r\n--end--\r\n.\r\n"},
    {"body_without_crlf_at_the_end", {"H: v\r\n\r\n", "body", ""}, "H: v\r\n\r\nbody\r\n.\r\n"},
    {"body_ending_in_cr_at_the_end", {"H: v\r\n\r\n", "a\r", ""}, "H: v\r\n\r\na\r\n.\r\n"},
    {"body_ending_in_crlf_then_empty_tail", {"H: v\r\n\r\n", "a\r\n", ""}, "H: v\r\n\r\na\r\n.\r\n"},
};

class PiecesCases : public ::testing::TestWithParam<PiecesCase> {};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

// Every text cut at `cuts` random places (repeats give empty pieces).
std::vector<std::string> CutRandomly(const std::string& text, int cuts, std::mt19937& random) {
    std::vector<std::size_t> at;
    // The + 1 allows a cut behind the last byte, which leaves an empty last piece.
    for (int i = 0; i < cuts; ++i) at.push_back(text.empty() ? 0 : random() % (text.size() + 1));
    // In order, no cut lies before from; otherwise cut - from would wrap around to a huge length.
    std::sort(at.begin(), at.end());
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (const std::size_t cut : at) {
        pieces.push_back(text.substr(from, cut - from));
        from = cut;
    }
    // The rest, perhaps empty: n cuts give n + 1 pieces that join to the text again.
    pieces.push_back(text.substr(from));
    return pieces;
}

}  // namespace

TEST_P(PiecesCases, StreamEqualsTheJoinedText) {
    const PiecesCase& c = GetParam();
    EXPECT_EQ(StreamPieces(c.pieces), c.out);
    // Ties the written bytes to ToSmtpData too, so a row can't drift away from the rules for whole
    // texts.
    EXPECT_EQ(StreamPieces(c.pieces), ToSmtpData(Joined(c.pieces)));
}

INSTANTIATE_TEST_SUITE_P(Boundaries, PiecesCases, ::testing::ValuesIn(kPiecesCases),
                         [](const ::testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.name); });

// Each rule's text cut at every place, and mixed texts cut at random places, stream as the
// whole text does.
TEST(ForEachSmtpDataPiece, TextsCutAnywhereStreamAsTheWholeText) {
    for (const Case& c : kCases) {
        // Both ends are included, so either piece may be empty; the empty text gets one round with
        // two empty pieces.
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            ASSERT_EQ(StreamPieces({c.in.substr(0, cut), c.in.substr(cut)}), c.out);
        }
    }
    std::mt19937 random(23);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = RandomText(random);
        const std::vector<std::string> pieces = CutRandomly(text, 1 + static_cast<int>(random() % 4), random);
        ASSERT_EQ(StreamPieces(pieces), ToSmtpData(text)) << ::testing::PrintToString(pieces);
    }
}

// Clean stretches count in the joined text; one cut by a piece's end is read as usual.
TEST(ForEachSmtpDataPiece, CleanStretchesCountInTheJoinedText) {
    std::mt19937 random(31);
    for (int round = 0; round < 500; ++round) {
        std::string text = "H: v\r\n\r\n.body\r\n";
        std::vector<TextRange> clean;
        // This is 15, counted in the text as given. The stream is one byte longer by then, as
        // .body has gained a period, so an offset counted in the output would miss the line start.
        const std::size_t begin = text.size();
        for (int line = static_cast<int>(random() % 30); line >= 0; --line)
            text += std::string(76, static_cast<char>('A' + random() % 26)) + "\r\n";
        // Whole lines of 76 letters and CR LF, so the promise holds unless a cut falls inside.
        clean.push_back({begin, text.size()});
        // The period right behind the stretch must still be doubled, so skipping the stretch may
        // not lose track of the line start.
        text += ".tail\r\n" + std::string(30, 'x');
        const std::vector<std::string> pieces = CutRandomly(text, 1 + static_cast<int>(random() % 3), random);
        ASSERT_EQ(StreamPieces(pieces, clean), ToSmtpData(text)) << ::testing::PrintToString(pieces);
    }
}

// A large body between a head and a tail leaves as views into the body, not as copies.
TEST(ForEachSmtpDataPiece, LongStretchesOfEachPieceAreNotCopied) {
    const std::string head = "H: v\r\n\r\n";
    const std::string body = std::string(100000, 'a') + "\r\n" + std::string(100000, 'b');
    const std::string tail = "\r\n--end--";
    const std::string_view pieces[] = {head, body, tail};
    std::size_t fromBody = 0;
    std::string streamed;
    ASSERT_TRUE(ForEachSmtpDataPiece(std::span<const std::string_view>(pieces), [&](std::string_view piece) {
        // Counts only pieces that lie wholly in the body's own memory; bytes copied to a buffer
        // have other addresses.
        if (piece.data() >= body.data() && piece.data() + piece.size() <= body.data() + body.size())
            fromBody += piece.size();
        streamed.append(piece);
        return true;
    }));
    EXPECT_EQ(streamed, ToSmtpData(head + body + tail));
    // Of 200002 body bytes at least 198978 must come as views, which leaves room for small copies
    // where pieces meet.
    EXPECT_GE(fromBody, body.size() - 1024);
}

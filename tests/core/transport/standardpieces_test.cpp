#include "transport/mailcomposer.h"
#include "transport/mailextras.h"
#include "transport/mailform.h"
#include "transport/standardcomposer.h"
#include "transport/standardpieces.h"
#include "transport/transporthost.h"

#include "fixedzone.h"
#include "networktest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using namespace mailtest;
using namespace networktest;

namespace {

// The mail with its random parts (the Message-ID's and the boundaries' hex) made fixed, so two
// compositions can be compared byte for byte.
std::string WithoutRandomParts(const std::string& mail) {
    static const std::regex id("[0-9a-f]{32}@");
    static const std::regex boundary("=_quillery_[0-9a-f]{24}");
    return std::regex_replace(std::regex_replace(mail, id, "ID@"), boundary, "=_quillery_B");
}

std::string Lines(std::size_t count, const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += line + std::to_string(i) + "\r\n";
    return text;
}

const std::string kLarge = Lines(2000, "A line of the letter, number ");

struct BodyCase {
    const char* name;
    std::string body;
    bool asItIs;
};

const BodyCase kBodies[] = {
    {"ends_in_crlf", kLarge, true},
    {"no_final_line_end", kLarge + "last words", true},
    {"ends_in_blank_line", kLarge + "\r\n", true},
    {"starts_with_blank_line", "\r\n" + kLarge, true},
    {"dot_lines", Lines(6000, ".dotted "), true},
    {"longest_line_allowed", kLarge + std::string(998, 'x') + "\r\n", true},
    {"line_too_long", kLarge + std::string(999, 'x') + "\r\n", false},
    {"bare_lf", kLarge + "one\ntwo\r\n", false},
    {"bare_cr", kLarge + "one\rtwo\r\n", false},
    {"ends_in_cr", kLarge + "end\r", false},
    {"nul_byte", kLarge + std::string(1, '\0') + "\r\n", false},
    {"not_ascii", kLarge + "Zo\xc3\xa9\r\n", false},
    {"holds_the_boundary_start", kLarge + "=_quillery_\r\n", false},
    {"small", "Dear Ann,\r\nhere it is.\r\n", false},
};

class StandardPiecesTest : public FixedZoneTest {};

}  // namespace

// The standard form in pieces is the mail ComposeStandardMessage makes, for a single part, with
// attachments (one missing, whose notice comes once) and with an HTML part; a body that goes out
// as it is is a view of the caller's, any other comes whole in one piece.
TEST_F(StandardPiecesTest, PiecesJoinToTheStandardMail) {
    const MailAttachments withFiles = {{"Tail", kData + "/att58.bin"}, {"Gone", "/no/such/file"}};
    MailExtras withHtml;
    withHtml.htmlBody = "<p>Dear Ann</p>\n";
    withHtml.cc = "Bob <bob@example.org>";
    struct Shape {
        const char* name;
        const MailAttachments* attachments;
        const MailExtras* extras;
    };
    const MailAttachments none;
    const Shape shapes[] = {{"single_part", &none, nullptr},
                            {"attachments", &withFiles, nullptr},
                            {"html_part_and_attachments", &withFiles, &withHtml}};
    for (const Shape& shape : shapes) {
        for (const BodyCase& c : kBodies) {
            SCOPED_TRACE(std::string(shape.name) + " " + c.name);
            EXPECT_EQ(GoesOutAsItIsInStandardForm(c.body), c.asItIs);
            CRecordingHost wholeHost;
            const std::string whole = ComposeStandardMessage("Ann <ann@example.org>", "bob@example.org", "S", c.body,
                                                             *shape.attachments, kAugust1997, &wholeHost, false,
                                                             shape.extras);
            CMailComposer classic;
            std::string standardText;
            CRecordingHost piecesHost;
            const ComposedPieces mail = ComposeInFormatPieces(MailFormat::Standard, classic, standardText,
                                                              "Ann <ann@example.org>", "bob@example.org", "S", c.body,
                                                              *shape.attachments, kAugust1997, &piecesHost, false,
                                                              shape.extras);
            if (c.asItIs) {
                EXPECT_EQ(mail.pieces[1].data(), c.body.data());
                EXPECT_EQ(mail.pieces[1].size(), c.body.size());
            } else {
                EXPECT_TRUE(mail.pieces[1].empty());
                EXPECT_TRUE(mail.pieces[2].empty());
            }
            const std::string joined =
                std::string(mail.pieces[0]) + std::string(mail.pieces[1]) + std::string(mail.pieces[2]);
            EXPECT_EQ(WithoutRandomParts(joined), WithoutRandomParts(whole));
            EXPECT_EQ(piecesHost.notices, wholeHost.notices);
        }
    }
}

// A body that goes out as it is is left out of the text around it, whose notices come once; any
// other body composes nothing and shows nothing, for the caller to compose it whole.
TEST_F(StandardPiecesTest, OnlyABodyThatGoesOutAsItIsIsComposedAround) {
    const MailAttachments files = {{"Gone", "/no/such/file"}};
    std::string around;
    std::size_t offset = 0;
    CRecordingHost host;
    ASSERT_TRUE(ComposeStandardAroundBody("ann@example.org", "bob@example.org", "S", kLarge, files, kAugust1997, &host,
                                          false, nullptr, around, &offset));
    ASSERT_NE(offset, std::string::npos);
    EXPECT_LT(around.size(), 2000u);
    EXPECT_EQ(around.substr(offset - 4, 4), "\r\n\r\n");  // the body follows its part's headers
    EXPECT_EQ(host.notices.size(), 1u);
    std::string other;
    EXPECT_FALSE(ComposeStandardAroundBody("ann@example.org", "bob@example.org", "S", "small\r\n", files, kAugust1997,
                                           &host, false, nullptr, other, &offset));
    EXPECT_EQ(host.notices.size(), 1u);
    EXPECT_TRUE(other.empty());
}

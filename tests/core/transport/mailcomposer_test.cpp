#include "transport/base64.h"
#include "transport/composemessage.h"
#include "transport/mailcomposer.h"
#include "transport/smtpdata.h"
#include "transport/transporthost.h"

#include "serverprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const std::string kData = QUILLERY_TRANSPORT_DATA;
// TZ is not set here, so the Date line follows the machine's zone. The tests therefore compare
// texts made in the same run and expect no fixed date.
constexpr std::time_t kWhen = 870782589;

class CRecordingHost final : public CTransportHost {
public:
    void ShowTransportNotice(const std::string& text) override { notices.push_back(text); }
    std::vector<std::string> notices;
};

// Gives the expected text for the tests below, so its addresses, subject, body and moment must
// stay the same as theirs.
std::string Fresh(const MailAttachments& attachments) {
    return ComposeMessage("me@example.org", "ann@example.org", "S", "Body\r\n", attachments, kWhen, nullptr);
}

// Sets the file's modification time to seconds after the epoch (the access time too).
bool SetModified(const std::string& path, std::time_t seconds) {
    // The first entry is the access time and the second the modification time. Zero nanoseconds
    // make two files stamped with the same second carry exactly equal times.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

struct Change {
    // Also becomes part of the GoogleTest name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Goes to the composer's constructor. The cases with zero ask for no waiting period, so there
    // the change has to be noticed from the file itself.
    std::chrono::nanoseconds settleTime;
    // Replaces the file's content by newContent, of the same size; false when that failed.
    std::function<bool(const CTempFolder& folder, const std::string& path, const std::string& newContent)> apply;
};

const Change kChanges[] = {
    // A file written moments ago can change again within one time-stamp step; its lines are not
    // trusted yet, however its identity looks.
    {"rewritten_in_place_just_after_writing", std::chrono::seconds(2),
     [](const CTempFolder&, const std::string& path, const std::string& bytes) { return WriteWholeFile(path, bytes); }},
    {"rewritten_in_place_with_a_new_time", std::chrono::nanoseconds(0),
     [](const CTempFolder&, const std::string& path, const std::string& bytes) {
         // The size stays the same and the time moves on by 100 seconds, from 1'000'000'000 set by
         // the test.
         return WriteWholeFile(path, bytes) && SetModified(path, 1'000'000'100);
     }},
    {"replaced_by_a_new_file_with_the_old_time", std::chrono::nanoseconds(0),
     [](const CTempFolder& folder, const std::string& path, const std::string& bytes) {
         // Written in the same folder because rename cannot move a file to another file system.
         // The new file takes over the path with the old size and the old modification time, so
         // neither of these gives the change away.
         const std::string other = folder.File("other.bin");
         return WriteWholeFile(other, bytes) && SetModified(other, 1'000'000'000) &&
                std::rename(other.c_str(), path.c_str()) == 0;
     }},
};

// GoogleTest finds this function through the namespace of Change and prints the name in failures;
// otherwise it would dump the bytes of the struct.
void PrintTo(const Change& change, std::ostream* os) { *os << change.name; }

class ChangedAttachment : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedAttachment, IsReadAgain) {
    const Change& change = GetParam();
    CTempFolder folder;
    const std::string path = folder.File("data.bin");
    // Both contents have 3000 bytes, so the size alone never reveals the change.
    const std::string before(3000, 'a');
    const std::string after(3000, 'b');
    ASSERT_TRUE(WriteWholeFile(path, before));
    // Must come before the first mail, as the case that keeps the old time sets this same value on
    // its new file.
    ASSERT_TRUE(SetModified(path, 1'000'000'000));
    const MailAttachments attachments = {{"Data", path}};

    CMailComposer composer(change.settleTime);
    // Copied, because the next Compose call works on the same composer. The second result can stay
    // a reference, as no further call follows it.
    const std::string first =
        composer.Compose("me@example.org", "ann@example.org", "S", "Body\r\n", attachments, kWhen, nullptr);
    // 57 bytes become 76 base64 characters, one full line, so the search finds this text unbroken.
    // It also proves that the first mail really carried the file.
    ASSERT_NE(first.find(EncodeBase64(before.substr(0, 57))), std::string::npos);
    ASSERT_TRUE(change.apply(folder, path, after));

    const std::string& second =
        composer.Compose("me@example.org", "ann@example.org", "S", "Body\r\n", attachments, kWhen, nullptr);
    EXPECT_EQ(second, Fresh(attachments));
    EXPECT_NE(second.find(EncodeBase64(after.substr(0, 57))), std::string::npos);
    EXPECT_EQ(second.find(EncodeBase64(before.substr(0, 57))), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(MailComposer, ChangedAttachment, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST(MailComposer, FileGoneSinceTheLastMailIsSkipped) {
    CTempFolder folder;
    const std::string path = folder.File("data.bin");
    ASSERT_TRUE(WriteWholeFile(path, std::string(500, 'x')));
    CMailComposer composer(std::chrono::nanoseconds(0));
    CRecordingHost host;
    const MailAttachments attachments = {{"Data", path}};
    (void)composer.Compose("me@example.org", "ann@example.org", "S", "Body\r\n", attachments, kWhen, &host);
    // Proves that the file was read for the first mail; without that, the composer would have no
    // lines it could wrongly use again.
    ASSERT_TRUE(host.notices.empty());
    ASSERT_EQ(std::remove(path.c_str()), 0);

    const std::string& mail =
        composer.Compose("me@example.org", "ann@example.org", "S", "Body\r\n", attachments, kWhen, &host);
    // Lines kept from the first mail must not stand in for a file that can no longer be opened.
    EXPECT_EQ(mail.find("application/octet-stream"), std::string::npos);
    EXPECT_EQ(host.notices, std::vector<std::string>{"Cannot open: " + path + "\nFile will be skipped!"});
}

// The stretches handed to the DATA stream unread must be exactly the base64 lines, or a dot line
// of the body could go out unstuffed; the stream with them must equal the one without.
TEST(MailComposer, CleanLinesAreTheBase64LinesOfEachPart) {
    // The missing and the empty file sit between the other two, so the ranges must follow the
    // parts that have lines and not the positions in this list.
    const MailAttachments attachments = {{"Big", kData + "/binary1000.bin"},
                                         {"Gone", "/no/such/file"},
                                         {"Empty", kData + "/empty.bin"},
                                         {"Small", kData + "/att58.bin"}};
    CMailComposer composer;
    for (int mail = 0; mail < 2; ++mail) {  // the second mail takes the kept lines
        SCOPED_TRACE(mail);
        // The dot line and the bare LF need changes on their way into the DATA stream, so treating
        // the body as ready to send would show in the last comparison.
        const std::string& text = composer.Compose("me@example.org", "ann@example.org", "S",
                                                   ".dot line\r\nwrapped\n", attachments, kWhen, nullptr);
        const std::vector<TextRange>& clean = composer.CleanLines();
        ASSERT_EQ(clean.size(), 2u);  // the empty file has no lines
        // Same order as the attachments, as range 0 is compared with the first file and range 1
        // with the second.
        const std::string files[] = {kData + "/binary1000.bin", kData + "/att58.bin"};
        for (int part = 0; part < 2; ++part) {
            std::string lines;
            AppendBase64Lines(ReadWholeFile(files[part]), &lines);
            EXPECT_EQ(text.substr(clean[part].begin, clean[part].end - clean[part].begin), lines);
        }
        for (const TextRange& range : clean) {
            // These two checks stop the test before the reads around the range, which need valid
            // positions.
            ASSERT_LT(range.begin, range.end);
            ASSERT_LE(range.end, text.size());
            EXPECT_EQ(text.compare(range.begin - 4, 4, "\r\n\r\n"), 0);
            EXPECT_EQ(text.compare(range.end, 2, "\r\n"), 0);  // the part delimiter's blank start
        }
        std::string streamed;
        ASSERT_TRUE(ForEachSmtpDataPiece(
            text,
            [&](std::string_view piece) {
                // Each piece is only a view, so its characters are copied at once; where the text
                // is cut does not matter to the result.
                streamed.append(piece);
                return true;
            },
            clean));
        EXPECT_EQ(streamed, ToSmtpData(text));
    }
}

}  // namespace

namespace {

// The pieces around the body join to the very text Compose gives, attachments (kept, skipped or
// read afresh) and empty subject or body included, mail after mail.
TEST(MailComposer, PiecesAroundTheBodyJoinToTheComposedText) {
    struct Case {
        const char* rule;
        std::string subject;
        std::string body;
        MailAttachments attachments;
    };
    const Case cases[] = {
        {"plain", "S", "Body\r\n.dot\r\n", {}},
        {"empty_body_and_subject", "", "", {}},
        {"multipart", "S", "Body\n", {{"Small", kData + "/att58.bin"}, {"Gone", "/no/such/file"}}},
        {"multipart_empty_body", "S", "", {{"Empty", kData + "/empty.bin"}}},
        {"non_ascii_body_goes_out_in_latin1", "S", "Zo\xc3\xa9 \xe2\x82\xac\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        CMailComposer whole;
        CMailComposer pieces;
        CRecordingHost wholeNotices;
        CRecordingHost pieceNotices;
        for (int mail = 0; mail < 2; ++mail) {
            const std::string text =
                whole.Compose("me@example.org", "ann@example.org", c.subject, c.body, c.attachments, kWhen, &wholeNotices);
            const CMailComposer::Pieces parts = pieces.ComposeAroundBody("me@example.org", "ann@example.org", c.subject,
                                                                         c.body, c.attachments, kWhen, &pieceNotices);
            ASSERT_GE(parts.size(), 3u);
            if (std::string(c.rule).rfind("non_ascii", 0) != 0) {
                EXPECT_EQ(parts[1].data(), c.body.data());  // the caller's body, not a copy
            }
            std::string joined;
            for (const std::string_view part : parts)
                joined += part;
            EXPECT_EQ(joined, text);
            // The base64 lines lie where they lie in the whole text.
            ASSERT_EQ(pieces.CleanLines().size(), whole.CleanLines().size());
            for (std::size_t i = 0; i < whole.CleanLines().size(); ++i) {
                EXPECT_EQ(pieces.CleanLines()[i].begin, whole.CleanLines()[i].begin);
                EXPECT_EQ(pieces.CleanLines()[i].end, whole.CleanLines()[i].end);
            }
        }
        EXPECT_EQ(pieceNotices.notices, wholeNotices.notices);
    }
}

// A kept attachment's base64 lines go out of the composer's own copy, mail after mail, instead of
// a copy inside each mail's text.
TEST(MailComposer, PiecesViewTheKeptLinesOfAnAttachment) {
    CMailComposer composer;
    const MailAttachments attachments = {{"Big", kData + "/binary1000.bin"}, {"Small", kData + "/att58.bin"}};
    const char* firstLines = nullptr;
    for (int mail = 0; mail < 3; ++mail) {
        const CMailComposer::Pieces parts =
            composer.ComposeAroundBody("me@example.org", "ann@example.org", "S", "Body", attachments, kWhen, nullptr);
        // Head, body, then text and lines in turn for each attachment, then the closing text.
        ASSERT_EQ(parts.size(), 7u);
        EXPECT_EQ(parts[3].substr(0, 4), "eJs0");  // binary1000.bin starts 78 9B 34
        if (mail == 0)
            firstLines = parts[3].data();
        EXPECT_EQ(parts[3].data(), firstLines);
        EXPECT_EQ(parts[6], "\r\n------=_NextPart_000_01BC4F39.FACCFEC0--");
    }
}

}  // namespace

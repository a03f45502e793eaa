/*
 * Checks the message file format: an optional first line holding the subject after a label, then
 * the message text. Building and parsing are tested on strings first, then export and import
 * through a real file, where the text is also converted between UTF-8 in memory and the encoding
 * chosen for the file.
 */
#include <gtest/gtest.h>

#include <string>

#include "fileio/wholefile.h"
#include "recordfiles/messagefile.h"

namespace {

TEST(MessageFile, BuildWritesSubjectLineOnlyWhenSubjectIsSet)
{
    EXPECT_EQ(BuildMessageFile("Hello", "Body\r\n"), "Subject:Hello\r\nBody\r\n");
    EXPECT_EQ(BuildMessageFile("", "Body"), "Body");
}

TEST(MessageFile, ParseCases)
{
    struct Case {
        const char* bytes;
        const char* subject;  // after parsing, starting from "old"
        const char* message;
    };
    // The label is matched ignoring case, and a blank after the colon belongs to the subject. Only
    // CR LF ends the subject line, so x, LF, y stays together. Without the label the subject keeps
    // its old value, while the message is replaced either way.
    const Case cases[] = {
        {"Subject:Hi\r\nText", "Hi", "Text"},
        {"subject: Hi there\r\nA\r\nB", " Hi there", "A\r\nB"},
        {"Subject:Only", "Only", ""},
        {"No subject line\r\n", "old", "No subject line\r\n"},
        {"Subject:x\ny\r\nz", "x\ny", "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string subject = "old";
        std::string message = "stale";
        ParseMessageFile(c.bytes, subject, message);
        EXPECT_EQ(subject, c.subject);
        EXPECT_EQ(message, c.message);
    }
}

TEST(MessageFile, RoundTripsThroughTheFile)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char folder[] = "/tmp/quillery-message-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/message.txt";
    ASSERT_TRUE(ExportMessageFile(path, "Offer \u00E9", "Dear <%FIELD_Name%>,\r\n.\r\nBye"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    // All characters fit ISO-8859-1, so the accented letter is the single byte E9 on disk though
    // it takes two in memory.
    EXPECT_EQ(bytes, "Subject:Offer \xE9\r\nDear <%FIELD_Name%>,\r\n.\r\nBye");
    std::string subject;
    std::string message;
    ASSERT_TRUE(ImportMessageFile(path, subject, message));
    EXPECT_EQ(subject, "Offer \u00E9");
    EXPECT_EQ(message, "Dear <%FIELD_Name%>,\r\n.\r\nBye");

    // Text that ISO-8859-1 cannot hold goes out as UTF-8 and comes back the same.
    const std::string scripts = "\u039A\u03B1\u03BB\u03B7 \u041F\u0440\u0438 \u4F60\u597D \u0645\u0631 \U0001F600";
    ASSERT_TRUE(ExportMessageFile(path, scripts, scripts + "\r\n\u20AC 5"));
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "Subject:" + scripts + "\r\n" + scripts + "\r\n\u20AC 5");
    ASSERT_TRUE(ImportMessageFile(path, subject, message));
    EXPECT_EQ(subject, scripts);
    EXPECT_EQ(message, scripts + "\r\n\u20AC 5");

    // A message that starts like a subject line and is exported without subject reads back with
    // its first line taken as the subject.
    ASSERT_TRUE(ExportMessageFile(path, "", "Subject:tricky\r\nrest"));
    ASSERT_TRUE(ImportMessageFile(path, subject, message));
    EXPECT_EQ(subject, "tricky");
    EXPECT_EQ(message, "rest");

    std::string error;
    EXPECT_FALSE(ImportMessageFile(std::string(folder) + "/missing.txt", subject, message, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(subject, "tricky");
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace

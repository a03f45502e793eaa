#include <gtest/gtest.h>

#include <string>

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
    char folder[] = "/tmp/quillery-message-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/message.txt";
    ASSERT_TRUE(ExportMessageFile(path, "Offer \xE9", "Dear <%FIELD_Name%>,\r\n.\r\nBye"));
    std::string subject;
    std::string message;
    ASSERT_TRUE(ImportMessageFile(path, subject, message));
    EXPECT_EQ(subject, "Offer \xE9");
    EXPECT_EQ(message, "Dear <%FIELD_Name%>,\r\n.\r\nBye");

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

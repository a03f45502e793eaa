#include <filesystem>
#include <string>
#include <vector>

#include "clifixture.h"
#include "clirunner.h"

namespace {

class CliPreviewTest : public CliTest {};

// "preview --record N" reads past the records it does not show; what it prints must be what the
// whole-document path prints for the same record (the default preview, with every record before
// it inactive), on a document large enough that skipping matters.
TEST_F(CliPreviewTest, RecordOfALargeDocumentPrintsWhatTheFullLoadPrints)
{
    WriteTransport("127.0.0.1:1", "me@x");
    const std::size_t count = 60000;
    std::vector<CRecord> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        records.push_back({"Person " + std::to_string(i) + ";p" + std::to_string(i) + "@example.com;City", 0, 0});
    // The only active record is index 59998, so the default preview picks it and --record 59999
    // names the same one.
    records[count - 2].active = 1;
    // Non-ASCII text, a line break inside a field and a leading dot make any difference between
    // the two reading paths show up.
    records[count - 2].text = "Zoë;z@example.com;\r\n.dot";
    WriteDocument("big.qlr", "Hi <%FIELD_Name%>", "Dear <%FIELD_Name%> of <%FIELD_City%>,\r\n.\r\nbye",
                  {"Name", "Mail", "", "City"}, "Mail", records);

    const CliResult whole = RunCli({"preview", "big.qlr"}, Folder());
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const CliResult one = RunCli({"preview", "big.qlr", "--record", std::to_string(count - 1)}, Folder());
    ASSERT_EQ(one.exitCode, 0) << one.err;
    // The date line is dropped because the two runs may fall in different seconds.
    EXPECT_EQ(WithoutDateLine(one.out), WithoutDateLine(whole.out));
    EXPECT_NE(one.out.find("\r\nTo: z@example.com\r\n"), std::string::npos) << one.out;

    // This record is inactive, yet naming it is enough to preview it.
    const CliResult last = RunCli({"preview", "big.qlr", "--record", std::to_string(count)}, Folder());
    ASSERT_EQ(last.exitCode, 0) << last.err;
    EXPECT_NE(last.out.find("\r\nTo: p59999@example.com\r\n"), std::string::npos) << last.out;

    const CliResult beyond = RunCli({"preview", "big.qlr", "--record", std::to_string(count + 1)}, Folder());
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_EQ(beyond.err, "Record 60001 is out of range: the document has 60000 records.\n");
}

// An empty document counts as one blank record: number 1 prints an empty recipient, number 2 is
// refused.
TEST_F(CliPreviewTest, DocumentWithoutRecordsPreviewsTheDefaultRecord)
{
    WriteTransport("127.0.0.1:1", "me@x");
    WriteDocument("empty.qlr", "S", "Body", {"Mail"}, "Mail", {});
    const CliResult first = RunCli({"preview", "empty.qlr", "--record", "1"}, Folder());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("\r\nTo: \r\n"), std::string::npos) << first.out;
    const CliResult second = RunCli({"preview", "empty.qlr", "--record", "2"}, Folder());
    EXPECT_EQ(second.err, "Record 2 is out of range: the document has 1 records.\n");
}

// The standard form's MIME writer is a module of its own, opened when a standard-form mail is
// composed: a copy of the program without it still composes the classic form, and refuses the
// standard one with the module's name instead of writing a broken mail.
TEST_F(CliPreviewTest, ProgramWithoutItsMimeModuleComposesOnlyTheClassicForm)
{
    WriteTransport("127.0.0.1:1", "me@x");
    WriteDocument("one.qlr", "Gr\xC3\xBC\xC3\x9F", "Dear <%FIELD_Name%>", {"Name", "Mail"}, "Mail",
                  {{"Zo\xC3\xAB;z@example.com", 1, 0}});
    const std::filesystem::path alone = ProgramWithoutModules();

    const CliResult classic = RunCliAt(alone, {"preview", "one.qlr", "--mail-format", "classic"}, Folder());
    EXPECT_EQ(classic.exitCode, 0) << classic.err;
    EXPECT_NE(classic.out.find("\r\nTo: z@example.com\r\n"), std::string::npos) << classic.out;

    const CliResult standard = RunCliAt(alone, {"preview", "one.qlr", "--mail-format", "standard"}, Folder());
    EXPECT_EQ(standard.exitCode, 2);
    EXPECT_EQ(standard.out, "");
    EXPECT_EQ(standard.err.rfind("Cannot compose the standard mail form: ", 0), 0u) << standard.err;
    EXPECT_NE(standard.err.find((alone.parent_path() / "quillery-mime.so").string()), std::string::npos) << standard.err;

    const CliResult beside = RunCli({"preview", "one.qlr", "--mail-format", "standard"}, Folder());
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_NE(beside.out.find("\r\nSubject: =?UTF-8?B?R3LDvMOf?=\r\n"), std::string::npos) << beside.out;
}

}  // namespace

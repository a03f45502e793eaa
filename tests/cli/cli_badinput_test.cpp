/*
 * Runs the command-line program on damaged files, missing arguments and wrong options, and checks
 * that such a call ends with exit code 2 and one line on stderr, leaving document and settings
 * unchanged. SetUp writes the documents that a table of cases refers to; a loop then starts the
 * program in the test folder for each case and looks at its exit code, its output and the files. A
 * second test covers help and version, which answer on stdout with exit code 0.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "clifixture.h"
#include "clirunner.h"

namespace {

class CliBadInputTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // The document holds a single record, so in the cases below 2 is the first record number
        // past the end and 0 the last one before the start.
        WriteDocument("doc.qlr", "S", "B", {"Name", "Mail"}, "Mail", {{"Ann;a@x", 1, 0}});
        // The literal is split because the hex escape would otherwise take in a and b as further
        // digits. The file holds three bytes: 05, a, b.
        WriteFileBytes(File("broken.qlr"), std::string("\x05" "ab", 3));
        WriteFileBytes(File("empty-separator.qlr"), "");
        WriteDocument("empty-separator.qlr", "S", "B", {"Name"}, "(none)", {{"Ann", 1, 0}}, "");
    }
};

TEST_F(CliBadInputTest, OneLineMessageExitTwoNothingChanged)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the whole of stderr
    };
    const std::vector<Case> cases = {
        {{"send", "missing.qlr", "--server", "127.0.0.1:1", "--sender", "me@x"}, "missing.qlr: "},
        {{"send", "broken.qlr", "--server", "127.0.0.1:1", "--sender", "me@x"}, "broken.qlr: Unexpected file format.\n"},
        {{"send", "doc.qlr"}, "Please provide the required information!\n"},
        {{"send", "doc.qlr", "--server", "127.0.0.1:1"}, "Please provide the required information!\n"},
        {{"send", "doc.qlr", "--server", "[::1", "--sender", "me@x"}, "[::1: "},
        {{"send", "doc.qlr", "--on-failure", "maybe"}, "quillery-cli send: '--on-failure' takes 'continue' or 'stop'"},
        {{"send", "doc.qlr", "--bogus"}, "quillery-cli send: unknown option '--bogus'"},
        {{"preview", "doc.qlr", "--record", "2"}, "Record 2 is out of range: the document has 1 records.\n"},
        {{"preview", "doc.qlr", "--record", "0"}, "quillery-cli preview: '--record' needs a record number from 1 on"},
        {{"preview", "broken.qlr"}, "broken.qlr: Unexpected file format.\n"},
        {{"export", "empty-separator.qlr", "out.txt"}, "The Field Separator must not be empty.\n"},
        {{"export", "missing.qlr", "out.txt"}, "missing.qlr: "},
        {{"import", "doc.qlr", "no-such-records.txt"}, "A file exception occured.\n"},
        {{"import", "doc.qlr", "no-such-records.txt", "--append"}, "Can't open no-such-records.txt\n"},
        {{"import", "empty-separator.qlr", "doc.qlr"}, "The Field Separator must not be empty.\n"},
        {{"import", "doc.qlr"}, "quillery-cli import: missing arguments"},
        {{"frobnicate"}, "quillery-cli: unknown command 'frobnicate'"},
    };
    // Read once before the loop and compared after every command, so a change shows up under the
    // trace of the case that made it.
    const std::string document = ReadFileBytes(File("doc.qlr"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "") + " -> " + c.message);
        const CliResult result = RunCli(c.args, Folder());
        EXPECT_EQ(result.exitCode, 2);
        // A search with rfind at position 0 can match only at the start, so the expected text is a
        // prefix: "missing.qlr: " passes whatever reason follows it.
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(result.out.empty());
        EXPECT_EQ(ReadFileBytes(File("doc.qlr")), document);
        // access returns 0 for a path that exists, so a non-zero result means that no journal was
        // left behind.
        EXPECT_NE(access(File("doc.qlr.marks").c_str(), F_OK), 0);
        EXPECT_NE(access(File("out.txt").c_str(), F_OK), 0);
        EXPECT_NE(access(File("missing.qlr").c_str(), F_OK), 0);
    }
    // Only the Sleep Time the fixture wrote: no command wrote a setting back.
    EXPECT_EQ(ReadFileBytes(File("settings.ini")), "[Send Options]\nSleep Time=0\n");
}

TEST_F(CliBadInputTest, HelpAndVersion)
{
    const CliResult version = RunCli({"--version"}, Folder());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quillery-cli 1.0\n");
    const CliResult help = RunCli({"--help"}, Folder());
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"preview DOC.qlr [--record N]", "--on-failure continue|stop", "--dry-run DIR", "--no-save",
                             "import DOC.qlr RECORDS.txt [--append]", "export DOC.qlr OUT.txt [--separator SEP] [--header]",
                             "QUILLERY_LOCK_FILE", "3 mail lock not obtained"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // A bare call without a command is an error, unlike --help.
    EXPECT_EQ(RunCli({}, Folder()).exitCode, 2);
}

}  // namespace

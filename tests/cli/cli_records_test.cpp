/*
 * Takes one document through import, append, three exports and a preview, comparing the exported
 * files byte for byte. The steps build on each other: later ones read the document that the
 * imports left in the folder.
 */
#include <string>

#include "clifixture.h"
#include "clirunner.h"

namespace {

class CliRecordsTest : public CliTest {};

TEST_F(CliRecordsTest, ImportCreatesTheDocumentAppendAddsAndExportWritesBack)
{
    WriteFileBytes(File("people.txt"), "Delimiter:|\r\nEmail:mail\r\nHeadings:Name|Mail\r\nAnn|a@x\r\nBob|b@x\r\n");
    // No header here, a bare line feed and a blank line: the blank line adds no record, so 2 + 2
    // gives 4.
    WriteFileBytes(File("more.txt"), "Cid|c@x\n\nDan|d@x\r\n");
    const CliResult imported = RunCli({"import", "new.qlr", "people.txt"}, Folder());
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const CliResult appended = RunCli({"import", "new.qlr", "more.txt", "--append"}, Folder());
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    EXPECT_EQ(ReadRecords("new.qlr").size(), 4u);

    // The email field comes back as Mail, spelled as in the headings, although the import file
    // said mail. No line break follows the last record.
    const CliResult exported = RunCli({"export", "new.qlr", "out.txt", "--header", "--separator", ";"}, Folder());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(ReadFileBytes(File("out.txt")),
              "Delimiter:;\r\nEmail:Mail\r\nHeadings:Name;Mail\r\nAnn;a@x\r\nBob;b@x\r\nCid;c@x\r\nDan;d@x");
    // Without --header the file starts with an empty line. The semicolon of the export before does
    // not carry over.
    const CliResult plain = RunCli({"export", "new.qlr", "plain.txt"}, Folder());
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_EQ(ReadFileBytes(File("plain.txt")), "\r\nAnn|a@x\r\nBob|b@x\r\nCid|c@x\r\nDan|d@x");
    EXPECT_NE(ReadFileBytes(File("settings.ini")).find("FieldSeparator=|"), std::string::npos);
    // An empty separator counts as given, not as missing, so Ann and a@x join to Anna@x.
    const CliResult joined = RunCli({"export", "new.qlr", "joined.txt", "--separator", ""}, Folder());
    ASSERT_EQ(joined.exitCode, 0) << joined.err;
    EXPECT_EQ(ReadFileBytes(File("joined.txt")), "\r\nAnna@x\r\nBobb@x\r\nCidc@x\r\nDand@x");

    // The separator and fields came from the header: a preview splits the records by them.
    WriteTransport("127.0.0.1:1", "me@x");
    // Record 3 is Cid, the first appended one, so the header's separator and fields hold for
    // appended records too.
    const CliResult preview = RunCli({"preview", "new.qlr", "--record", "3"}, Folder());
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    EXPECT_NE(preview.out.find("\r\nTo: c@x\r\n"), std::string::npos) << preview.out;
}

}  // namespace

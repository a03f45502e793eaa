/*
 * Exercises the rule for placing the run log, the tab-separated log file and the summary lines of
 * a finished run. Log lines go through a real file in a test folder and are read back as text,
 * with the time zone pinned so that the stamps are fixed. The report is fed outcomes by hand and
 * then given the record list, from which it works out how many are left.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "run/runlog.h"
#include "run/runreport.h"
#include "testenvironment.h"

namespace {

TEST(RunLog, RelativeNamesLiveBesideTheDocument)
{
    struct Case {
        const char* name;
        const char* document;
        const char* path;
    };
    // A relative name is joined to the document's folder, or stands alone if the document has
    // none; an absolute name ignores the document and an empty one stays empty.
    const Case cases[] = {
        {"Quillery.log", "/home/ann/mail/offer.qlr", "/home/ann/mail/Quillery.log"},
        {"logs/run.log", "mail/offer.qlr", "mail/logs/run.log"},
        {"Quillery.log", "offer.qlr", "Quillery.log"},
        {"/var/log/q.log", "/home/ann/offer.qlr", "/var/log/q.log"},
        {"", "/home/ann/offer.qlr", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveRunLogPath(c.name, c.document), c.path);
    }
}

TEST(RunLog, LinesAreAppendedWithTheirFieldsKeptApart)
{
    // POSIX zone strings count westward, so XXX-2 lies two hours east of UTC: 870782589 is
    // 12:03:09 UTC and is logged as 14:03:09 +0200.
    setenv("TZ", "XXX-2", 1);
    tzset();
    CRunTestFolder folder;
    {
        std::ofstream(folder.File("q.log")) << "kept\n";
    }
    CRunLog log;
    ASSERT_TRUE(log.Open(folder.File("q.log")));
    // The tab in the address and the CR and LF in the reply each become one space, so a line keeps
    // exactly six tab-separated fields.
    ASSERT_TRUE(log.Write(870782589, 3, "a@x\tb@x", "failed", 2, "RCPT failed:\r\n550"));
    ASSERT_TRUE(log.Write(870782590, 4, "c@x", "sent", 1, "250"));
    log.Close();
    std::ifstream in(folder.File("q.log"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "kept\n"
                          "1997-08-05 14:03:09 +0200\t3\ta@x b@x\tfailed\t2\tRCPT failed:  550\n"
                          "1997-08-05 14:03:10 +0200\t4\tc@x\tsent\t1\t250\n");
    unsetenv("TZ");
    tzset();

    CRunLog unwritable;
    std::string error;
    EXPECT_FALSE(unwritable.Open(folder.File("no/such/folder/q.log"), &error));
    EXPECT_NE(error.find("no/such/folder/q.log: "), std::string::npos);
}

TEST(RunReport, CountsAndLeftRecords)
{
    CRunReport report;
    RecordOutcome sent;
    sent.address = "a@x";
    report.Add(0, sent);
    RecordOutcome failed;
    failed.kind = RecordOutcome::Kind::Failed;
    failed.address = "b@x";
    failed.lastReply = "RCPT failed: the server answered 550, expected 250";
    report.Add(1, failed);
    report.AddSkipped(2, "c", "malformed address");
    // After a stop: the failed record, the skipped one and two never reached stay active.
    const std::vector<CRecord> records = {{"a@x", 0, 1}, {"b@x", 1, 0}, {"c", 1, 0}, {"d@x", 1, 0}, {"", 1, 0}, {"e@x", 1, 0}};
    // Only d@x and e@x count as left: b@x and c are already in the report, and the record without
    // text is ignored. Index 1 is printed as record 2.
    EXPECT_EQ(report.SummaryLines(records),
              (std::vector<std::string>{"Summary: 1 sent, 1 failed, 1 skipped, 2 left",
                                        "  failed: record 2 (b@x): RCPT failed: the server answered 550, expected 250",
                                        "  skipped: record 3 (c): malformed address"}));
}

}  // namespace

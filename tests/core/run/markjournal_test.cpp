#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>
#include <string>

#include <unistd.h>

#include "document/documentdata.h"
#include "document/documentfile.h"
#include "fileio/wholefile.h"
#include "run/documentclaim.h"
#include "run/markjournal.h"
#include "testenvironment.h"

namespace {

CRecordList ThreeRecords()
{
    CRecordList list;
    list.Assign({CRecord{"Ann;a@x", 1, 0}, CRecord{"Bob;b@x", 1, 0}, CRecord{"Cid;c@x", 1, 0}});
    return list;
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

TEST(MarkJournal, EntriesReplayOntoTheRecordsTheyWereWrittenFor)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    {
        CMarkJournal journal;
        ASSERT_TRUE(journal.Open(doc));
        ASSERT_TRUE(journal.Append(0, "Ann;a@x", true, true));
        ASSERT_TRUE(journal.Append(2, "Cid;c@x", false, true));
        ASSERT_TRUE(journal.Append(1, "someone else", true, true));  // the record changed since
        ASSERT_TRUE(journal.Append(7, "Ann;a@x", true, true));       // beyond the list
    }
    EXPECT_EQ(MarkJournalPath(doc), doc + ".marks");
    CRecordList list = ThreeRecords();
    std::size_t applied = 0;
    EXPECT_EQ(ApplyMarkJournal(doc, list, &applied), JournalStatus::Applied);
    EXPECT_EQ(applied, 2u);
    EXPECT_EQ(list.GetRecord(0).sent, 1);
    EXPECT_EQ(list.GetRecord(0).active, 0);
    EXPECT_EQ(list.GetRecord(1).active, 1);
    EXPECT_EQ(list.GetRecord(2).sent, 0);
    EXPECT_EQ(list.GetRecord(2).active, 0);

    // A second application changes nothing more.
    CRecordList again = list;
    EXPECT_EQ(ApplyMarkJournal(doc, again), JournalStatus::Applied);
    EXPECT_EQ(again.Records().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.GetRecord(i).active, list.GetRecord(i).active);
        EXPECT_EQ(again.GetRecord(i).sent, list.GetRecord(i).sent);
    }
}

TEST(MarkJournal, TornAndMalformedLinesAreSkipped)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    {
        CMarkJournal journal;
        ASSERT_TRUE(journal.Open(doc));
        ASSERT_TRUE(journal.Append(1, "Bob;b@x", true, true));
    }
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(MarkJournalPath(doc), bytes));
    const std::string entry = bytes.substr(bytes.find('\n') + 1);
    // Garbage, an entry with no mark, then the first half of a valid entry for record 0.
    std::ofstream(MarkJournalPath(doc), std::ios::app | std::ios::binary)
        << "junk line\n1  0123456789abcdef\n" << entry.substr(0, entry.size() - 1).replace(0, 1, "0");
    CRecordList list = ThreeRecords();
    EXPECT_EQ(ApplyMarkJournal(doc, list), JournalStatus::Applied);
    EXPECT_EQ(list.GetRecord(0).active, 1);
    EXPECT_EQ(list.GetRecord(1).active, 0);
    EXPECT_EQ(list.GetRecord(1).sent, 1);
}

TEST(MarkJournal, NoJournalAndForeignFiles)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    CRecordList list = ThreeRecords();
    EXPECT_EQ(ApplyMarkJournal(doc, list), JournalStatus::None);
    ASSERT_TRUE(WriteFileAtomically(MarkJournalPath(doc), "0 SA 0000000000000000\n"));  // no header
    EXPECT_EQ(ApplyMarkJournal(doc, list), JournalStatus::None);
    EXPECT_EQ(list.GetRecord(0).active, 1);
}

TEST(FoldMarkJournal, SavesTheMarksIntoTheDocumentAndRemovesTheJournal)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    {
        CDocumentData data;
        data.records.Assign(ThreeRecords().Records());
        ASSERT_TRUE(SaveDocumentFile(doc, data));
    }
    {
        CMarkJournal journal;
        ASSERT_TRUE(journal.Open(doc));
        ASSERT_TRUE(journal.Append(1, "Bob;b@x", true, true));
        journal.Close();
    }

    CDocumentData opened;
    ASSERT_TRUE(LoadDocumentFile(doc, opened));
    EXPECT_EQ(FoldMarkJournal(doc, opened), JournalStatus::Applied);
    EXPECT_FALSE(Exists(MarkJournalPath(doc)));
    ASSERT_EQ(opened.records.GetCount(), 3u);
    EXPECT_EQ(opened.records.GetRecord(1).sent, 1);

    CDocumentData reread;
    ASSERT_TRUE(LoadDocumentFile(doc, reread));
    reread.records.TakeLoadedRecords();
    ASSERT_EQ(reread.records.GetCount(), 3u);
    EXPECT_EQ(reread.records.GetRecord(1).sent, 1);
    EXPECT_EQ(reread.records.GetRecord(1).active, 0);
    EXPECT_EQ(reread.records.GetRecord(0).active, 1);

    EXPECT_EQ(FoldMarkJournal(doc, reread), JournalStatus::None);
}

TEST(FoldMarkJournal, LeavesAJournalThatARunStillHolds)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    CMarkJournal running;
    ASSERT_TRUE(running.Open(doc));
    ASSERT_TRUE(running.Append(0, "Ann;a@x", true, true));
    CDocumentData data;
    std::string error;
    EXPECT_EQ(FoldMarkJournal(doc, data, &error), JournalStatus::Busy);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(RemoveMarkJournal(doc));
    EXPECT_TRUE(Exists(MarkJournalPath(doc)));
    EXPECT_FALSE(Exists(doc));  // nothing saved

    CMarkJournal second;
    EXPECT_FALSE(second.Open(doc));
    EXPECT_TRUE(running.RemoveAndClose());
    EXPECT_FALSE(Exists(MarkJournalPath(doc)));
}

}  // namespace

namespace {

// An attempt that began and has no outcome (sent, deactivated or failed) after it leaves its
// record uncertain; an outcome settles it, and so does a later mark of the record.
TEST(MarkJournal, AttemptWithoutOutcomeLeavesTheRecordUncertain)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    {
        CMarkJournal journal;
        ASSERT_TRUE(journal.Open(doc));
        ASSERT_TRUE(journal.AppendAttemptStart(0, "Ann;a@x"));
        ASSERT_TRUE(journal.Append(0, "Ann;a@x", true, true));
        ASSERT_TRUE(journal.AppendAttemptStart(1, "Bob;b@x"));
        ASSERT_TRUE(journal.AppendAttemptFailed(1, "Bob;b@x"));
        ASSERT_TRUE(journal.AppendAttemptStart(1, "Bob;b@x"));  // the second attempt was in flight
        ASSERT_TRUE(journal.AppendAttemptStart(2, "changed"));  // another record's text
    }
    CRecordList list = ThreeRecords();
    std::vector<std::size_t> uncertain;
    EXPECT_EQ(ApplyMarkJournal(doc, list, nullptr, nullptr, &uncertain), JournalStatus::Applied);
    EXPECT_EQ(uncertain, std::vector<std::size_t>{1});
    EXPECT_EQ(list.GetRecord(1).active, 1);
    EXPECT_EQ(list.GetRecord(1).sent, 0);

    // The run that reads it through its own locked handle sees the same, and at its end keeps
    // only the uncertain record in the journal.
    CMarkJournal journal;
    ASSERT_TRUE(journal.Open(doc));
    CRecordList again = ThreeRecords();
    EXPECT_EQ(journal.ApplyTo(again, nullptr, &uncertain), JournalStatus::Applied);
    EXPECT_EQ(uncertain, std::vector<std::size_t>{1});
    EXPECT_EQ(again.GetRecord(0).sent, 1);
    ASSERT_TRUE(journal.Finish(again, uncertain));
    EXPECT_FALSE(journal.IsOpen());
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(MarkJournalPath(doc), kept));
    EXPECT_EQ(kept.substr(0, 17), "QUILLERY-MARKS 1\n");
    EXPECT_EQ(kept.substr(17, 4), "1 B ");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 2);

    // Settled (nothing uncertain): the journal goes.
    CMarkJournal last;
    ASSERT_TRUE(last.Open(doc));
    ASSERT_TRUE(last.Append(1, "Bob;b@x", true, true));
    ASSERT_TRUE(last.Finish(again, {}));
    EXPECT_FALSE(Exists(MarkJournalPath(doc)));
}

// Opening the document through a link finds the same journal; a second run through the other
// name cannot take it.
TEST(MarkJournal, EveryLinkToTheDocumentNamesOneJournal)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    std::ofstream(doc) << "x";
    ASSERT_EQ(symlink(doc.c_str(), folder.File("link.qlr").c_str()), 0);
    EXPECT_EQ(MarkJournalPath(folder.File("link.qlr")), MarkJournalPath(doc));
    CMarkJournal first;
    ASSERT_TRUE(first.Open(folder.File("link.qlr")));
    CMarkJournal second;
    std::string error;
    EXPECT_FALSE(second.Open(doc, &error));
    EXPECT_EQ(error, MarkJournalPath(doc) + ": in use by another mailing run");
}

// A run that gives up before it starts removes the journal it created, and only that one.
TEST(MarkJournal, DiscardRemovesOnlyAFreshEmptyJournal)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    CMarkJournal fresh;
    ASSERT_TRUE(fresh.Open(doc));
    fresh.Discard();
    EXPECT_FALSE(Exists(MarkJournalPath(doc)));

    CMarkJournal earlier;
    ASSERT_TRUE(earlier.Open(doc));
    ASSERT_TRUE(earlier.Append(0, "Ann;a@x", true, true));
    earlier.Close();
    CMarkJournal reopened;
    ASSERT_TRUE(reopened.Open(doc));
    reopened.Discard();
    EXPECT_TRUE(Exists(MarkJournalPath(doc)));
}

// The document itself is claimed: through a symbolic link, a hard link or its own name, one
// run at a time; a device is no document.
TEST(DocumentClaim, OneRunPerDocumentWhateverItsName)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    std::ofstream(doc) << "x";
    ASSERT_EQ(symlink(doc.c_str(), folder.File("soft.qlr").c_str()), 0);
    ASSERT_EQ(link(doc.c_str(), folder.File("hard.qlr").c_str()), 0);
    CDocumentClaim first;
    ASSERT_TRUE(first.Claim(doc));
    for (const std::string name : {"mailing.qlr", "soft.qlr", "hard.qlr"}) {
        CDocumentClaim other;
        std::string error;
        EXPECT_FALSE(other.Claim(folder.File(name), &error)) << name;
        EXPECT_EQ(error, folder.File(name) + ": in use by another mailing run");
    }
    first.Release();
    CDocumentClaim after;
    EXPECT_TRUE(after.Claim(folder.File("hard.qlr")));

    CDocumentClaim device;
    std::string error;
    EXPECT_FALSE(device.Claim("/dev/zero", &error));
    EXPECT_EQ(error, "/dev/zero: not a regular file");
}

// A document replaced by rename (a run's final save) after it was opened: the claim follows the
// name to the new file rather than holding the old one.
TEST(DocumentClaim, HoldsTheFileTheNameNamesAfterARename)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    std::ofstream(doc) << "old";
    CDocumentClaim claim;
    ASSERT_TRUE(claim.Claim(doc));
    ASSERT_TRUE(WriteFileAtomically(doc, "new"));
    claim.Release();
    ASSERT_TRUE(claim.Claim(doc));
    CDocumentClaim other;
    EXPECT_FALSE(other.Claim(doc));
}

}  // namespace

namespace {

// Folding on open and removing after a save put every mark into the document, but an uncertain
// record is no mark: the journal keeps it, and only it.
TEST(FoldMarkJournal, KeepsUncertainRecordsInTheJournal)
{
    CRunTestFolder folder;
    const std::string doc = folder.File("mailing.qlr");
    {
        CDocumentData data;
        data.records.Assign(ThreeRecords().Records());
        ASSERT_TRUE(SaveDocumentFile(doc, data));
        CMarkJournal journal;
        ASSERT_TRUE(journal.Open(doc));
        ASSERT_TRUE(journal.AppendAttemptStart(0, "Ann;a@x"));
        ASSERT_TRUE(journal.Append(0, "Ann;a@x", true, true));
        ASSERT_TRUE(journal.AppendAttemptStart(2, "Cid;c@x"));
    }
    CDocumentData opened;
    ASSERT_TRUE(LoadDocumentFile(doc, opened));
    EXPECT_EQ(FoldMarkJournal(doc, opened), JournalStatus::Applied);
    EXPECT_EQ(opened.records.GetRecord(0).sent, 1);
    CRecordList list = ThreeRecords();
    std::vector<std::size_t> uncertain;
    EXPECT_EQ(ApplyMarkJournal(doc, list, nullptr, nullptr, &uncertain), JournalStatus::Applied);
    EXPECT_EQ(uncertain, std::vector<std::size_t>{2});
    EXPECT_EQ(list.GetRecord(0).sent, 0);  // that mark went into the document

    ASSERT_TRUE(RemoveMarkJournal(doc));
    EXPECT_EQ(ApplyMarkJournal(doc, list, nullptr, nullptr, &uncertain), JournalStatus::Applied);
    EXPECT_EQ(uncertain, std::vector<std::size_t>{2});

    // Once settled (here: the record failed its attempt), a save removes the journal.
    {
        CMarkJournal journal;
        ASSERT_TRUE(journal.Open(doc));
        ASSERT_TRUE(journal.AppendAttemptFailed(2, "Cid;c@x"));
    }
    ASSERT_TRUE(RemoveMarkJournal(doc));
    EXPECT_FALSE(Exists(MarkJournalPath(doc)));
}

}  // namespace

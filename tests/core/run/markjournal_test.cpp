#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

#include "document/documentdata.h"
#include "document/documentfile.h"
#include "fileio/wholefile.h"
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

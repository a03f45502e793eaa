/*
 * Checks the record list from walking and marking to editing, loading and storing.
 * GetNextActiveRecord moves a cursor, and MarkCurrentRecord acts on whatever record that cursor is
 * at, so a walk step has to come before a mark. Loading takes two steps: LoadRecords fills a
 * separate set of loaded records, and TakeLoadedRecords then appends that set to the list. The
 * archive tests look at the loaded set directly, before it is taken.
 */
#include "records/recordarchive.h"
#include "records/recordlist.h"

#include <gtest/gtest.h>

namespace {

// Each initializer is text, active mark, sent mark, in that order.
CRecordList ListOf(std::initializer_list<CRecord> records) {
    CRecordList list;
    for (const CRecord& record : records) list.Append(record);
    return list;
}

std::vector<std::string> Texts(const CRecordList& list) {
    std::vector<std::string> texts;
    for (const CRecord& record : list.Records()) texts.push_back(record.text);
    return texts;
}

// Record 1 is passed over for its empty text and record 2 for its active mark of 0. Record 3 is
// returned although its mark is -5, since any nonzero value counts as active. Passing true ends
// the walk at once: "c" would be next, yet the call returns nothing and puts the cursor back
// before the first record.
TEST(GetNextActiveRecord, WalksActiveNonEmptyRecordsThenResets) {
    CRecordList list = ListOf({{"a", 1, 0}, {"", 1, 0}, {"b", 0, 0}, {"c", -5, 1}});
    EXPECT_EQ(list.GetNextActiveRecord(false), "a");
    EXPECT_EQ(list.Cursor(), 0);
    EXPECT_EQ(list.GetNextActiveRecord(false), "c");
    EXPECT_EQ(list.Cursor(), 3);
    EXPECT_EQ(list.GetNextActiveRecord(false), std::nullopt);
    EXPECT_EQ(list.Cursor(), CRecordList::kBeforeFirst);
    EXPECT_EQ(list.GetNextActiveRecord(false), "a") << "a walk starts again after the end";
    EXPECT_EQ(list.GetNextActiveRecord(true), std::nullopt);
    EXPECT_EQ(list.Cursor(), CRecordList::kBeforeFirst);
}

TEST(GetNextActiveRecord, NothingWhenAllRecordsAreInactiveOrEmpty) {
    CRecordList list = ListOf({{"a", 0, 0}, {"", 1, 0}});
    EXPECT_EQ(list.GetNextActiveRecord(false), std::nullopt);
    EXPECT_EQ(list.Cursor(), CRecordList::kBeforeFirst);
    CRecordList empty;
    EXPECT_EQ(empty.GetNextActiveRecord(false), std::nullopt);
}

TEST(MarkCurrentRecord, SetsTheMarkOfTheRecordAtTheCursor) {
    struct Case {
        const char* name;
        RecordMark mark;
        int value;
        CRecord expected;
    };
    // Sent is stored as 0 or 1, so 7 becomes 1. Active works the other way round: a nonzero value
    // deactivates the record and 0 activates it.
    const Case kCases[] = {
        {"sent_nonzero_is_one", RecordMark::Sent, 7, {"b", 1, 1}},
        {"sent_zero_clears", RecordMark::Sent, 0, {"b", 1, 0}},
        {"active_nonzero_deactivates", RecordMark::Active, 1, {"b", 0, 0}},
        {"active_zero_activates", RecordMark::Active, 0, {"b", 1, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CRecordList list = ListOf({{"a", 0, 0}, {"b", 1, 0}});
        // Record 0 is inactive, so the first step lands on index 1, which is the index
        // MarkCurrentRecord has to return.
        ASSERT_EQ(list.GetNextActiveRecord(false), "b");
        EXPECT_EQ(list.MarkCurrentRecord(c.mark, c.value), std::optional<std::size_t>(1));
        const CRecord& record = list.GetRecord(1);
        EXPECT_EQ(record.active, c.expected.active);
        EXPECT_EQ(record.sent, c.expected.sent);
        EXPECT_EQ(list.GetRecord(0).active, 0);
    }
}

// Two ways to have no record: the walk has not begun, or the list was emptied while the cursor
// stood at index 1.
TEST(MarkCurrentRecord, ChangesNothingWithoutARecordAtTheCursor) {
    CRecordList list = ListOf({{"a", 1, 0}, {"b", 1, 0}});
    EXPECT_EQ(list.MarkCurrentRecord(RecordMark::Sent, 1), std::nullopt);
    ASSERT_EQ(list.GetNextActiveRecord(false), "a");
    ASSERT_EQ(list.GetNextActiveRecord(false), "b");
    list.DeleteAll();  // the user removed the records while a run was going
    EXPECT_EQ(list.MarkCurrentRecord(RecordMark::Active, 1), std::nullopt);
}

// The inserts give first, a, x, y, b, last, with index 99 treated as the end. Erasing 10 from
// index 4 stops at the end and drops b and last, then DeleteAt(0) drops first. Indexes 50, 7 and 9
// lie beyond the three records left and change nothing.
TEST(RecordList, EditingCallsKeepOrderAndIgnoreIndexesOutOfRange) {
    CRecordList list = ListOf({{"a", 1, 0}, {"b", 1, 0}});
    list.InsertAt({"first", 1, 0}, 0);
    list.InsertAt({"last", 1, 0}, 99);
    list.InsertRange(2, {{"x", 1, 0}, {"y", 1, 0}});
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"first", "a", "x", "y", "b", "last"}));
    list.EraseRange(4, 10);
    list.DeleteAt(0);
    list.DeleteAt(50);
    list.EraseRange(7, 1);
    list.SetText(1, "X");
    list.SetText(9, "ignored");
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "X", "y"}));
}

TEST(RecordList, SetAllActiveClearsSent) {
    CRecordList list = ListOf({{"a", 0, 1}, {"b", 1, 1}});
    list.SetAllActive(true);
    for (const CRecord& record : list.Records()) EXPECT_EQ(std::pair(record.active, record.sent), std::pair(1, 0));
    list.SetAllActive(false);
    for (const CRecord& record : list.Records()) EXPECT_EQ(std::pair(record.active, record.sent), std::pair(0, 0));
}

// Taking empties the loaded set, so the second call has nothing to append and the count stays at
// 3.
TEST(TakeLoadedRecords, AppendsTheLoadedRecordsOnce) {
    CRecordList list = ListOf({{"kept", 1, 0}});
    list.SetLoadedRecords({{"l1", 0, 1}, {"l2", 1, 0}});
    list.TakeLoadedRecords();
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"kept", "l1", "l2"}));
    EXPECT_EQ(list.GetRecord(1).sent, 1);
    EXPECT_TRUE(list.LoadedRecords().empty());
    list.TakeLoadedRecords();
    EXPECT_EQ(list.GetCount(), 3u);
}

// A list that would stay empty gets one blank, active, unsent record; the second take in the test
// above shows that a filled list gets none.
TEST(TakeLoadedRecords, NoRecordsGivesOneDefaultRecord) {
    CRecordList list;
    list.SetLoadedRecords({});
    list.TakeLoadedRecords();
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetRecord(0).text, "");
    EXPECT_EQ(list.GetRecord(0).active, 1);
    EXPECT_EQ(list.GetRecord(0).sent, 0);
}

// Marks are stored as full values and not reduced to 0 or 1, so -3 and 9 come back as they were.
// Loading replaces the earlier loaded set, which is why "stale" is gone.
TEST(RecordArchive, StoreThenLoadKeepsTextsAndMarks) {
    const CRecordList list = ListOf({{"a;b", 1, 0}, {"", 0, 1}, {"c", -3, 9}});
    std::string bytes;
    CArchiveWriter writer(bytes);
    StoreRecords(list, writer);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x00\x00\x00", 4));

    CRecordList loaded;
    loaded.SetLoadedRecords({{"stale", 1, 0}});
    CArchiveReader reader(bytes);
    ASSERT_TRUE(LoadRecords(reader, loaded));
    EXPECT_EQ(reader.Remaining(), 0u);
    ASSERT_EQ(loaded.LoadedRecords().size(), 3u);
    EXPECT_EQ(loaded.LoadedRecords()[2].text, "c");
    EXPECT_EQ(loaded.LoadedRecords()[2].active, -3);
    EXPECT_EQ(loaded.LoadedRecords()[2].sent, 9);
    EXPECT_EQ(loaded.LoadedRecords()[1].sent, 1);
}

TEST(RecordArchive, CountsThatDoNotFitTheBytesLeftAreRejected) {
    // The lengths are given explicitly because the literals contain zero bytes, and a string built
    // without a length would end at the first one.
    const std::string kBad[] = {
        std::string("\xFF\xFF\xFF\x7F", 4) + std::string(16, '\0'),  // 0x7FFFFFFF records in 20 bytes
        std::string("\x02\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 13),  // one of two records
        std::string("\x01\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00", 11),  // sent mark cut short
        std::string("\x01\x00", 2),
    };
    for (const std::string& bytes : kBad) {
        CRecordList list;
        list.SetLoadedRecords({{"earlier", 1, 0}});
        CArchiveReader reader(bytes);
        EXPECT_FALSE(LoadRecords(reader, list));
        ASSERT_EQ(list.LoadedRecords().size(), 1u) << "a failed load changes nothing";
    }
}

// The bytes are -2 as a little-endian 32-bit number. Unlike a count that is too large, a negative
// one is a successful load of nothing, so the earlier loaded set is cleared and not kept.
TEST(RecordArchive, NegativeCountLoadsNoRecords) {
    CRecordList list;
    list.SetLoadedRecords({{"earlier", 1, 0}});
    const std::string minusTwo("\xFE\xFF\xFF\xFF", 4);
    CArchiveReader reader(minusTwo);
    ASSERT_TRUE(LoadRecords(reader, list));
    EXPECT_TRUE(list.LoadedRecords().empty());
}

}  // namespace

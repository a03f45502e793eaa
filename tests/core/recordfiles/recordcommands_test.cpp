/*
 * Checks the commands that change a whole record list in place: marking, finding duplicates,
 * sorting, discarding and clearing. Each list is built from text, active mark and sent mark, and
 * the outcome is compared by position. Commands that set active marks clear the sent marks as
 * well, while sorting carries both along with the text. Where a command would empty the list, one
 * default record remains.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorddocfixture.h"
#include "recordfiles/recordcommands.h"
#include "recordfiles/recorddata.h"

namespace {

CRecordList MakeList(const std::vector<CRecord>& records)
{
    CRecordList list;
    list.Assign(records);
    return list;
}

std::vector<int> Active(const CRecordList& list)
{
    std::vector<int> marks;
    for (const CRecord& record : list.Records())
        marks.push_back(record.active);
    return marks;
}

std::vector<int> Sent(const CRecordList& list)
{
    std::vector<int> marks;
    for (const CRecord& record : list.Records())
        marks.push_back(record.sent);
    return marks;
}

TEST(RecordCommands, ActivateDeactivateAndInvertClearSent)
{
    CRecordList list = MakeList({{"a", 1, 1}, {"b", 0, 1}, {"c", 1, 0}});
    InvertAllRecords(list);
    EXPECT_EQ(Active(list), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Sent(list), (std::vector<int>{0, 0, 0}));

    list = MakeList({{"a", 1, 1}, {"b", 0, 1}});
    SetAllRecordsActive(list, false);
    EXPECT_EQ(Active(list), (std::vector<int>{0, 0}));
    SetAllRecordsActive(list, true);
    EXPECT_EQ(Active(list), (std::vector<int>{1, 1}));
    EXPECT_EQ(Sent(list), (std::vector<int>{0, 0}));
}

TEST(DeactivateDuplicateRecords, ByWholeTextExactly)
{
    CRecordList list = MakeList({{"Ann", 1, 1}, {"ann", 1, 0}, {"Ann", 1, 0}, {"", 1, 0}, {"Ann ", 1, 0}});
    // The third record repeats the first, and the empty one is deactivated too, which gives 2.
    // Case and a trailing blank make a text different, so ann and "Ann " stay active. Sent marks
    // are cleared even where the active mark stays.
    EXPECT_EQ(DeactivateDuplicateRecords(list, ";", {"Name"}, kNoEmailField), 2u);
    EXPECT_EQ(Active(list), (std::vector<int>{1, 1, 0, 0, 1}));
    EXPECT_EQ(Sent(list), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST(DeactivateDuplicateRecords, ByEmailValueFirstKeepsItsMark)
{
    // The first of a key keeps even an inactive mark; a later one is deactivated regardless.
    CRecordList list = MakeList({{"A;x@y", 0, 0}, {"B;x@y", 1, 0}, {"C;", 1, 0}, {"D", 1, 0}, {"E;z@y", 1, 0}});
    // With a field name the key is that field's value. C has an empty address and D no second
    // field at all, and both are deactivated as the empty text is above.
    DeactivateDuplicateRecords(list, ";", {"Name", "Mail"}, "Mail");
    EXPECT_EQ(Active(list), (std::vector<int>{0, 0, 0, 0, 1}));
}

TEST(SortKey, FollowsTheFieldRules)
{
    struct Case {
        const char* text;
        const char* separator;
        std::size_t position;
        std::size_t count;
        const char* key;
    };
    // A field before the last counts only when a separator closes it: position 1 of 3 gives
    // nothing in a;b but b in a;b;c. The last field takes all that is left, so position 2 of 3 in
    // a;b;c;d is c;d. With an empty separator the last field is the whole text and an earlier one
    // is empty.
    const Case cases[] = {
        {"a;b;c", ";", 1, 3, "b"},     {"a;b", ";", 1, 3, ""},       {"a", ";", 1, 3, ""},
        {"a;b;c;d", ";", 2, 3, "c;d"}, {"a::b::c", "::", 1, 3, "b"}, {"a;b", ";", 3, 3, ""},
        {"a;b", ";", 0, 1, "a;b"},     {"a;b", ";", 0, 2, "a"},       {"a;b", "", 0, 1, "a;b"},
        {"a;b", "", 1, 2, "a;b"},      {"a;b", "", 0, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.position));
        EXPECT_EQ(SortKey(c.text, c.separator, c.position, c.count), c.key);
    }
}

TEST(SortRecords, ByteOrderStableAndMarksTravel)
{
    // Num is the middle of three fields, so each text needs the closing separator for its key to
    // be found. Keys compare as bytes, not numbers: 10 comes before 9, and B before b.
    CRecordList list = MakeList({{"x;9;", 1, 0}, {"y;10;", 0, 1}, {"z;b;", 1, 1}, {"w;B;", 1, 0}, {"v;10;", 1, 0}});
    SortRecords(list, {"Name", "Num", "Rest"}, ";", "Num", false);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"y;10;", "v;10;", "x;9;", "w;B;", "z;b;"}));
    EXPECT_EQ(Active(list), (std::vector<int>{0, 1, 1, 1, 1}));
    EXPECT_EQ(Sent(list), (std::vector<int>{1, 0, 0, 0, 1}));

    // Descending is not the ascending order reversed: y and v share the key 10, and y stays ahead
    // both times.
    SortRecords(list, {"Name", "Num", "Rest"}, ";", "Num", true);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"z;b;", "w;B;", "x;9;", "y;10;", "v;10;"}));
}

TEST(SortRecords, HighBytesSortAfterAscii)
{
    // As a signed char E9 would be negative and land before z, so bytes must compare as unsigned.
    CRecordList list = MakeList({{"\xE9", 1, 0}, {"z", 1, 0}});
    SortRecords(list, {"Only"}, ";", "Only", false);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"z", "\xE9"}));
}

// UTF-8 bytes sort in character order, so ISO-8859-1 text keeps the order of its bytes and the
// characters beyond it follow.
TEST(SortRecords, Utf8TextKeepsTheOrderOfIso88591)
{
    CRecordList list = MakeList({{"\u4F60", 1, 0}, {"\u00FF", 1, 0}, {"\u0100", 1, 0}, {"\u00E9", 1, 0},
                                 {"z", 1, 0}, {"\u00C9", 1, 0}, {"\U0001F600", 1, 0}, {"\u03B1", 1, 0}});
    SortRecords(list, {"Only"}, ";", "Only", false);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"z", "\u00C9", "\u00E9", "\u00FF", "\u0100", "\u03B1", "\u4F60",
                                                     "\U0001F600"}));
}

TEST(SortRecords, UnknownFieldKeepsOrder)
{
    CRecordList list = MakeList({{"b", 1, 0}, {"a", 1, 0}});
    // Field names match by exact case, so name does not find Name.
    SortRecords(list, {"Name"}, ";", "name", false);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"b", "a"}));
}

TEST(DiscardRecords, BlankMeansASpaceOrACharacterOfTheSeparator)
{
    // The first two texts and the separator start with the same UTF-8 byte, C3, so matching by
    // single bytes would drop the first record as well.
    CRecordList list = MakeList({{"\u00E0 la carte", 1, 0}, {"\u00E9x", 1, 0}, {" b", 1, 0}, {"c", 1, 0}});
    EXPECT_EQ(DiscardBlankRecords(list, "\u00E9"), 2u);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"\u00E0 la carte", "c"}));
}

TEST(DiscardRecords, DeactivatedAndBlankLeaveOneDefaultRecord)
{
    CRecordList list = MakeList({{"a", 0, 0}, {"b", 1, 1}, {"c", 0, 1}});
    EXPECT_EQ(DiscardDeactivatedRecords(list), 2u);
    EXPECT_EQ(Texts(list), std::vector<std::string>{"b"});
    list = MakeList({{"a", 0, 0}});
    DiscardDeactivatedRecords(list);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetRecord(0).text, "");
    EXPECT_EQ(list.GetRecord(0).active, 1);

    // Each separator character counts alone, so |z goes although the separator is ;| as a whole. A
    // tab is kept, being neither a space nor part of the separator.
    list = MakeList({{";x", 1, 0}, {" y", 1, 0}, {"x;;", 1, 0}, {"", 1, 0}, {"|z", 1, 0}, {"\tq", 1, 0}});
    EXPECT_EQ(DiscardBlankRecords(list, ";|"), 4u);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"x;;", "\tq"}));
}

TEST(ClearCommands, LeaveOneDefaultEntry)
{
    CRecordList list = MakeList({{"a", 0, 1}, {"b", 1, 0}});
    ClearRecords(list);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetRecord(0).text, "");
    EXPECT_EQ(list.GetRecord(0).active, 1);
    EXPECT_EQ(list.GetRecord(0).sent, 0);

    std::vector<std::string> fields{"A", "B"};
    std::string email = "B";
    ClearDataFields(fields, email);
    EXPECT_EQ(fields, std::vector<std::string>{""});
    EXPECT_EQ(email, "(none)");
}

}  // namespace

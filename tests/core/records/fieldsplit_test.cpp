/*
 * Checks how a delimited record is cut into named fields, and how the value of the e-mail field is
 * separated from the text around it. Both parts are table driven: an array of cases feeds one
 * loop, and SCOPED_TRACE puts the case name into a failure message. The BuildFieldMap table starts
 * every case from an empty map, so the treatment of keys left from an earlier record has a test of
 * its own that reuses one map.
 */
#include "records/fieldsplit.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kNames = {"A", "B", "C"};

struct MapCase {
    const char* name;
    const char* record;
    const char* separator;
    // The whole map is compared, so a name absent here must be absent from the result: "x;y" may
    // not produce C, not even with an empty value.
    FieldMap expected;
};

const MapCase kMapCases[] = {
    {"fewer_values_than_names", "x;y", ";", {{"A", "x"}, {"B", "y"}}},
    {"empty_middle_value", "x;;z", ";", {{"A", "x"}, {"B", ""}, {"C", "z"}}},
    {"extra_values_ignored", "x;y;z;w", ";", {{"A", "x"}, {"B", "y"}, {"C", "z"}}},
    {"trailing_separator_leaves_nothing", "x;y;", ";", {{"A", "x"}, {"B", "y"}}},
    {"blanks_kept", " x ; y", ";", {{"A", " x "}, {"B", " y"}}},
    {"long_separator", "x::y", "::", {{"A", "x"}, {"B", "y"}}},
    {"separator_is_case_sensitive", "xAbyaBz", "ab", {{"A", "xAbyaBz"}}},
    {"empty_separator_gives_every_name_empty", "x;y", "", {{"A", ""}, {"B", ""}, {"C", ""}}},
    {"empty_record_adds_nothing", "", ";", {}},
};

TEST(BuildFieldMap, SplitsTheRecordIntoTheNamedFields) {
    for (const MapCase& c : kMapCases) {
        SCOPED_TRACE(c.name);
        FieldMap map;
        EXPECT_TRUE(BuildFieldMap(map, kNames, c.record, c.separator));
        EXPECT_EQ(map, c.expected);
    }
}

// Old keys stay but lose their values. After "p" the reused map still holds B, C and Other, all
// empty, whereas a fresh map would hold only A.
TEST(BuildFieldMap, NoValueOfThePreviousRecordSurvives) {
    FieldMap map{{"Other", "kept key"}};
    BuildFieldMap(map, kNames, "x;y;z", ";");
    BuildFieldMap(map, kNames, "p", ";");
    EXPECT_EQ(map, (FieldMap{{"A", "p"}, {"B", ""}, {"C", ""}, {"Other", ""}}));
}

TEST(BuildFieldMap, NamesAreCaseSensitiveKeys) {
    FieldMap map;
    BuildFieldMap(map, {"name", "Name"}, "a;b", ";");
    EXPECT_EQ(map, (FieldMap{{"Name", "b"}, {"name", "a"}}));
}

struct SplitCase {
    const char* name;
    const char* record;
    const char* separator;
    // Looked up in the names N, M, C; its position is the number of separators to pass, so M
    // (position 1) selects "beta" in "alpha;beta;gamma".
    const char* emailField;
    const char* before;
    const char* email;
    const char* after;
};

// In every row before + email + after gives the record back unchanged. When the field cannot be
// located, the whole record ends up in before.
const SplitCase kSplitCases[] = {
    {"middle_field", "alpha;beta;gamma", ";", "M", "alpha;", "beta", ";gamma"},
    {"first_field", "alpha;beta;gamma", ";", "N", "", "alpha", ";beta;gamma"},
    {"last_field", "alpha;beta;gamma", ";", "C", "alpha;beta;", "gamma", ""},
    {"too_few_separators", "alpha", ";", "M", "alpha", "", ""},
    {"unknown_name", "alpha;beta;gamma", ";", "X", "alpha;beta;gamma", "", ""},
    {"no_email_field", "alpha;beta", ";", "(none)", "alpha;beta", "", ""},
    {"empty_separator", "alpha;beta", "", "M", "alpha;beta", "", ""},
    {"empty_email_field_name", "alpha;beta", ";", "", "alpha;beta", "", ""},
    {"empty_record", "", ";", "M", "", "", ""},
    {"long_separator", "a::b@c::d", "::", "M", "a::", "b@c", "::d"},
    {"empty_email_value", "a;;d", ";", "M", "a;", "", ";d"},
};

TEST(SplitAtEmailField, GivesTheEmailValueAndTheTextAroundIt) {
    const std::vector<std::string> names = {"N", "M", "C"};
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        const EmailSplit split = SplitAtEmailField(c.record, c.separator, names, c.emailField);
        EXPECT_EQ(split.before, c.before);
        EXPECT_EQ(split.email, c.email);
        EXPECT_EQ(split.after, c.after);
    }
}

TEST(SplitAtEmailField, FirstOfDuplicateNamesIsTheEmailField) {
    const EmailSplit split = SplitAtEmailField("a;b;c", ";", {"X", "E", "E"}, "E");
    EXPECT_EQ(split.email, "b");
}

}  // namespace

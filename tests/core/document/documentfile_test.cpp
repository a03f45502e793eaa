/*
 * Checks the document file format in both directions: the exact bytes StoreDocument writes, what
 * LoadDocument makes of them, and how damaged input is refused. Small byte strings are written out
 * in the tests, others come from fixture files, and the last tests go through real files in a
 * temporary folder. Loading does not make the records current; they wait in the record list until
 * TakeLoadedRecords, or ReleaseLoadedRecords with Assign, puts them there. A test that saves a
 * loaded document again has to do that first.
 */
#include "document/documentfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fileio/wholefile.h"

namespace {

std::string Fixture(const std::string& name) {
    std::string bytes;
    // An unreadable fixture fails the test here but does not stop it; the caller then gets
    // whatever `bytes` holds.
    EXPECT_TRUE(ReadWholeFile(std::string(QUILLERY_DOCUMENT_DATA_DIR) + "/" + name, bytes)) << name;
    return bytes;
}

// Takes ints so that values above 0x7F can stand in the list; as chars they would be narrowing
// errors where char is signed.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// A document whose every item differs from the new-document values, so a load that keeps
// anything of it is visible.
void FillDistinct(CDocumentData& data) {
    data.subject = "old subject";
    data.body = "old body";
    data.emailFieldName = "old";
    data.separator = "|";
    data.records.Assign({{"old record", 1, 1}});
    data.fieldNames = {"old"};
    data.RebuildFieldNames();
}

TEST(StoreDocument, NewDocumentGivesTheKnownBytes) {
    const CDocumentData data;
    EXPECT_EQ(StoreDocument(data), Fixture("new_document.qlr"));
    // The fixture is compared with bytes spelled out here too, so changing the fixture together
    // with StoreDocument does not go unnoticed.
    EXPECT_EQ(Fixture("new_document.qlr"),
              Bytes({0x00, 0x00, 0x06, '(', 'n', 'o', 'n', 'e', ')', 0x01, 0x3B, 0x01, 0x00, 0x00, 0x00, 0x00,
                     0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));
}

TEST(StoreDocument, StringPrefixBoundaries) {
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    // Lengths up to 254 take one byte. 255 takes the byte 0xFF and then two bytes, low one first,
    // so 65533 (0xFFFD) ends in FD FF. 65534 would begin FF FE in that form, like a wide string,
    // so it moves on to FF FF FF and four bytes.
    const Case kCases[] = {
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.length);
        CDocumentData data;
        data.subject.assign(c.length, 's');
        data.body.assign(c.length, 'b');
        const std::string bytes = StoreDocument(data);
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
        // The body follows the subject directly, so its prefix starts after the first prefix and
        // c.length characters.
        EXPECT_EQ(bytes.substr(c.prefix.size() + c.length, c.prefix.size()), c.prefix);

        CDocumentData loaded;
        ASSERT_TRUE(LoadDocument(bytes, loaded));
        EXPECT_EQ(loaded.subject, data.subject);
        EXPECT_EQ(loaded.body, data.body);
        // Stored behind both long strings, so it comes back right only if reading ended exactly
        // where they do.
        EXPECT_EQ(loaded.emailFieldName, "(none)");
    }
}

TEST(LoadDocument, ThousandRecordsComeBackInOrderWithTheirMarks) {
    CDocumentData data;
    data.subject = "Hello {Name}";
    data.body = "Dear {Name},\r\n\r\nbody\r\n";
    data.emailFieldName = "Mail";
    data.separator = "\t";
    std::vector<CRecord> records;
    // Marks such as -7 and 42 show that the numbers are kept whole, sign included, and not reduced
    // to yes or no. Record 20, for example, has -7 and 1, record 11 has 1 and 42, and every 97th
    // text is empty.
    for (int i = 0; i < 1000; ++i)
        records.push_back({i % 97 == 0 ? "" : "name " + std::to_string(i) + "\tn" + std::to_string(i) + "@example.com",
                           i % 3 == 0 ? 0 : (i % 5 == 0 ? -7 : 1), i % 4 == 0 ? 1 : (i % 11 == 0 ? 42 : 0)});
    data.records.Assign(records);
    data.fieldNames = {"Name", "", "Mail"};

    const std::string bytes = StoreDocument(data);
    CDocumentData loaded;
    FillDistinct(loaded);
    ASSERT_TRUE(LoadDocument(bytes, loaded));
    EXPECT_EQ(loaded.subject, data.subject);
    EXPECT_EQ(loaded.body, data.body);
    EXPECT_EQ(loaded.emailFieldName, "Mail");
    EXPECT_EQ(loaded.separator, "\t");
    EXPECT_EQ(loaded.fieldNames, data.fieldNames);
    // The empty name in the middle stays in fieldNames, so the columns keep their places, but is
    // left out of m_fieldNames.
    EXPECT_EQ(loaded.m_fieldNames, (std::vector<std::string>{"Name", "Mail"}));
    // FillDistinct had put one record in, so a count of 0 also shows that the old one is gone.
    EXPECT_EQ(loaded.records.GetCount(), 0u) << "records wait until the record pane takes them";
    loaded.records.TakeLoadedRecords();
    ASSERT_EQ(loaded.records.GetCount(), 1000u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CRecord& record = loaded.records.GetRecord(i);
        ASSERT_EQ(record.text, records[i].text) << i;
        ASSERT_EQ(record.active, records[i].active) << i;
        ASSERT_EQ(record.sent, records[i].sent) << i;
    }
    EXPECT_EQ(StoreDocument(loaded), bytes);
}

TEST(LoadDocument, ZeroOrNegativeCountsLoadNothingAndThePaneAddsTheDefaults) {
    for (int count : {0, -1}) {
        SCOPED_TRACE(count);
        // As unsigned, -1 is 0xFFFFFFFF and gives four FF bytes, without right shifts of a
        // negative number.
        const auto c = static_cast<unsigned>(count);
        const std::string four = Bytes({int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int(c >> 24)});
        CDocumentData loaded;
        // The four zero bytes are the four empty strings at the start; the count of records and
        // the count of field names follow.
        ASSERT_TRUE(LoadDocument(Bytes({0, 0, 0, 0}) + four + four, loaded));
        EXPECT_TRUE(loaded.fieldNames.empty());
        loaded.records.TakeLoadedRecords();
        ASSERT_EQ(loaded.records.GetCount(), 1u);
        EXPECT_EQ(loaded.records.GetRecord(0).active, 1);
    }
}

TEST(LoadDocument, WideSubjectIsReadAsUtf8AndSavedToTheSameBytes) {
    CDocumentData loaded;
    ASSERT_TRUE(LoadDocument(Fixture("wide_subject.qlr"), loaded));
    EXPECT_EQ(loaded.subject, "Gr\u00FC\u00DF" "e \u20AC");
    EXPECT_EQ(loaded.emailFieldName, "E");
    EXPECT_EQ(loaded.fieldNames, (std::vector<std::string>{"N", "E"}));
    ASSERT_EQ(loaded.records.LoadedRecords().size(), 1u);
    EXPECT_EQ(loaded.records.LoadedRecords()[0].text, "a;b@example");
    // The loaded records have to be made current before the document is stored again.
    loaded.records.Assign(loaded.records.ReleaseLoadedRecords());
    EXPECT_EQ(StoreDocument(loaded), Fixture("wide_subject.qlr"));
}

// Every item in ISO-8859-1 (accents included) keeps the narrow form, so older copies read it.
TEST(StoreDocument, Latin1OnlyDocumentSavesToTheSameBytesAsBefore) {
    const std::string bytes = Bytes({0x03, 'Z', 'o', 0xE9, 0x02, 0xC4, 0x0D, 0x01, 'E', 0x01, ';',
                                     0x01, 0x00, 0x00, 0x00, 0x05, 'a', ';', 0xFC, '@', 'x', 0x01, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 'N', 0x01, 'E'});
    CDocumentData loaded;
    ASSERT_TRUE(LoadDocument(bytes, loaded));
    EXPECT_EQ(loaded.subject, "Zo\u00E9");
    EXPECT_EQ(loaded.body, "\u00C4\r");
    loaded.records.Assign(loaded.records.ReleaseLoadedRecords());
    EXPECT_EQ(loaded.records.GetRecord(0).text, "a;\u00FC@x");
    EXPECT_EQ(StoreDocument(loaded), bytes);
}

TEST(StoreDocument, TextOfEveryScriptComesBackAfterSaveAndOpen) {
    const char* const texts[] = {
        "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1",  // Greek
        "\u041F\u0440\u0438\u0432\u0435\u0442",                // Cyrillic
        "\u4F60\u597D\uFF0C\u4E16\u754C",                        // Chinese
        "\u0645\u0631\u062D\u0628\u0627",                        // Arabic
        "\U0001F600 \U0001F44D",                                    // emoji
    };
    CDocumentData data;
    std::vector<CRecord> records;
    // Each text goes into every kind of string the document has, with "plain" beside it in the
    // field names and records, so both string forms occur in one file. The emoji lie above U+FFFF.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        data.subject = std::string("S ") + text;
        data.body = std::string(text) + "\r\n" + text;
        data.separator = text;
        data.emailFieldName = std::string("E") + text;
        data.fieldNames = {text, "plain"};
        data.records.Assign({{std::string(text) + ";a@example.org", 1, 0}, {"plain", 0, 1}});
        const std::string bytes = StoreDocument(data);
        CDocumentData loaded;
        ASSERT_TRUE(LoadDocument(bytes, loaded));
        EXPECT_EQ(loaded.subject, data.subject);
        EXPECT_EQ(loaded.body, data.body);
        EXPECT_EQ(loaded.separator, data.separator);
        EXPECT_EQ(loaded.emailFieldName, data.emailFieldName);
        EXPECT_EQ(loaded.fieldNames, data.fieldNames);
        const std::vector<CRecord> back = loaded.records.ReleaseLoadedRecords();
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].text, std::string(text) + ";a@example.org");
        EXPECT_EQ(back[1].text, "plain");
        EXPECT_EQ(back[1].sent, 1);
    }
}

// A refused load must leave the document as it was, so it is filled first and its old values are
// looked for afterwards. The error text is the same whatever is wrong with the bytes.
void ExpectRejected(const std::string& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    CDocumentData data;
    FillDistinct(data);
    std::string error;
    EXPECT_FALSE(LoadDocument(bytes, data, &error));
    EXPECT_EQ(error, "Unexpected file format.");
    EXPECT_EQ(data.subject, "old subject");
    EXPECT_EQ(data.separator, "|");
    ASSERT_EQ(data.records.GetCount(), 1u);
    EXPECT_EQ(data.records.GetRecord(0).text, "old record");
    EXPECT_EQ(data.fieldNames, std::vector<std::string>{"old"});
}

TEST(LoadDocument, EveryShortenedFileIsRejectedAndChangesNothing) {
    CDocumentData data;
    // 300 characters need the three-byte prefix, so the cuts also fall inside a prefix and not
    // only between items.
    data.subject = std::string(300, 'x');
    data.records.Assign({{"a;b", 1, 0}, {"c", 0, 1}});
    data.fieldNames = {"A", "B"};
    const std::string bytes = StoreDocument(data);
    // Starts with the empty file and stops one byte short of the whole, which would load.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        ExpectRejected(bytes.substr(0, length), "cut to " + std::to_string(length) + " bytes");
}

TEST(LoadDocument, ClaimsBeyondTheEndAreRejected) {
    ExpectRejected(Fixture("hostile_record_count.qlr"), "0x7FFFFFFF records in 20 bytes");
    // An empty record takes nine bytes, one for the text and four for each mark, so the four bytes
    // left after the first cannot hold a second.
    ExpectRejected(Bytes({0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "3 records claimed, 1 follows");
    ExpectRejected(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}), "0x7FFFFFFF field names");
    // The length claimed is 0xFFFFFFF0, and a single byte follows.
    ExpectRejected(Bytes({0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'x'}), "subject length beyond the end");
    // 0x40000000 wide characters are claimed, and two bytes follow.
    ExpectRejected(Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x40, 'a', 0}), "wide length beyond the end");
}

// Gives each test a folder of its own, removed with its contents afterwards, so no test finds
// another's files.
class DocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillery-document-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string m_folder;
};

TEST_F(DocumentFileTest, SaveThenLoadAFile) {
    CDocumentData data;
    data.subject = "s";
    const std::string path = m_folder + "/Message1.qlr";
    ASSERT_TRUE(SaveDocumentFile(path, data));
    CDocumentData loaded;
    ASSERT_TRUE(LoadDocumentFile(path, loaded));
    EXPECT_EQ(loaded.subject, "s");
}

TEST_F(DocumentFileTest, FileThatCannotBeOpenedGivesTheSystemReason) {
    CDocumentData data;
    FillDistinct(data);
    std::string error;
    EXPECT_FALSE(LoadDocumentFile(m_folder + "/absent.qlr", data, &error));
    // A file that cannot be opened is reported with its path and the system's reason, unlike bad
    // content, which gives the fixed format message.
    EXPECT_EQ(error, m_folder + "/absent.qlr: No such file or directory");
    EXPECT_EQ(data.subject, "old subject");
}

TEST_F(DocumentFileTest, ShortFileOnDiskIsUnexpectedFormat) {
    const std::string path = m_folder + "/short.qlr";
    // The third string claims six characters, but only one follows.
    ASSERT_TRUE(WriteFileAtomically(path, Bytes({0, 0, 6, '('})));
    CDocumentData data;
    std::string error;
    EXPECT_FALSE(LoadDocumentFile(path, data, &error));
    EXPECT_EQ(error, "Unexpected file format.");
}

TEST_F(DocumentFileTest, SaveIntoAMissingFolderFailsWithTheReason) {
    CDocumentData data;
    std::string error;
    EXPECT_FALSE(SaveDocumentFile(m_folder + "/missing/x.qlr", data, &error));
    // Only the system's reason is looked for, which leaves the rest of the message open.
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace

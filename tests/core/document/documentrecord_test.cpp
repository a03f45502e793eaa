/*
 * Compares the load of one record by its index with the load of the whole document, which serves
 * as the reference. The tests write bytes to one file in a fresh temporary folder, run both
 * loaders on that path and compare the values, the record count, the verdict and the error text.
 * What one loader accepts or refuses the other has to treat alike, so a change to one needs the
 * same change in the other.
 */
#include "document/documentrecord.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "document/documentfile.h"
#include "fileio/wholefile.h"

namespace {

class DocumentRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern is a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/quillery-docrecord-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Write(const std::string& bytes) {
        const std::string path = m_folder + "/doc.qlr";
        // ASSERT_TRUE returns without a value and so can't stand in a function that returns a
        // path; a failed write is recorded and the test goes on.
        EXPECT_TRUE(WriteFileAtomically(path, bytes));
        return path;
    }

    std::string m_folder;
};

// Leaves out the records, which the one-record load hands back through its own arguments.
void ExpectSameValues(const CDocumentData& peeked, const CDocumentData& full) {
    EXPECT_EQ(peeked.subject, full.subject);
    EXPECT_EQ(peeked.body, full.body);
    EXPECT_EQ(peeked.emailFieldName, full.emailFieldName);
    EXPECT_EQ(peeked.separator, full.separator);
    EXPECT_EQ(peeked.fieldNames, full.fieldNames);
    EXPECT_EQ(peeked.m_fieldNames, full.m_fieldNames);
}

TEST_F(DocumentRecordTest, EveryIndexGivesTheRecordAndValuesOfTheFullLoad) {
    CDocumentData data;
    data.subject = "Hello <%FIELD_Name%>";
    data.body = std::string(70000, 'b');  // the 4-byte length form
    data.emailFieldName = "Mail";
    data.separator = "|";
    // Short, empty and 300-byte texts with differing flags, so a wrong step over one record shows
    // in the next.
    data.records.Assign({{"Ann|a@x", 1, 0}, {"", 0, 0}, {std::string(300, 'r'), 0, 1}, {"Dan|d@x", 1, 1}});
    data.fieldNames = {"Name", "", "Mail"};
    data.RebuildFieldNames();
    const std::string path = Write(StoreDocument(data));

    CDocumentData full;
    ASSERT_TRUE(LoadDocumentFile(path, full));
    full.records.TakeLoadedRecords();
    // Records 0 to 3 exist; 4 is the first index past the end. An index out of range is no error:
    // the values and the count still arrive and the record stays as it was.
    for (std::size_t index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        CDocumentData peeked;
        // None of the stored records holds this text or a 7, so a write to the record can't go
        // unseen.
        CRecord record{"untouched", 7, 7};
        std::size_t count = 99;
        ASSERT_TRUE(LoadDocumentRecord(path, index, peeked, &record, &count));
        ExpectSameValues(peeked, full);
        EXPECT_EQ(count, 4u);
        if (index < count) {
            EXPECT_EQ(record.text, full.records.GetRecord(index).text);
            EXPECT_EQ(record.active, full.records.GetRecord(index).active);
            EXPECT_EQ(record.sent, full.records.GetRecord(index).sent);
        } else {
            EXPECT_EQ(record.text, "untouched");
            EXPECT_EQ(record.active, 7);
        }
    }
}

// Whatever the full load refuses, the one-record load refuses too, with the same reason, and
// it accepts what the full load accepts (trailing bytes included).
TEST_F(DocumentRecordTest, AcceptsAndRejectsExactlyWhatTheFullLoadDoes) {
    CDocumentData data;
    data.subject = std::string(300, 'x');
    data.records.Assign({{"a;b", 1, 0}, {"c", 0, 1}});
    data.fieldNames = {"A", "B"};
    const std::string bytes = StoreDocument(data);
    std::vector<std::string> inputs;
    // Cuts the document at each byte, from nothing up to the whole, so multi-byte prefixes and
    // counts are also met half there.
    for (std::size_t length = 0; length <= bytes.size(); ++length) inputs.push_back(bytes.substr(0, length));
    inputs.push_back(bytes + "trailing block");
    std::string hostile;
    ASSERT_TRUE(ReadWholeFile(std::string(QUILLERY_DOCUMENT_DATA_DIR) + "/hostile_record_count.qlr", hostile));
    inputs.push_back(hostile);
    std::string wide;
    ASSERT_TRUE(ReadWholeFile(std::string(QUILLERY_DOCUMENT_DATA_DIR) + "/wide_subject.qlr", wide));
    inputs.push_back(wide);

    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.size());
        const std::string path = Write(input);
        CDocumentData full;
        std::string fullError;
        const bool fullOk = LoadDocumentFile(path, full, &fullError);
        CDocumentData peeked;
        peeked.subject = "old";
        CRecord record;
        std::size_t count = 0;
        std::string error;
        ASSERT_EQ(LoadDocumentRecord(path, 1, peeked, &record, &count, &error), fullOk);
        if (fullOk) {
            ExpectSameValues(peeked, full);
            EXPECT_EQ(count, full.records.LoadedRecords().size());
        } else {
            EXPECT_EQ(error, fullError);
            // A refused load leaves the caller's values alone.
            EXPECT_EQ(peeked.subject, "old");
        }
    }
}

TEST_F(DocumentRecordTest, MissingFileGivesTheSystemReason) {
    CDocumentData data;
    std::string error;
    EXPECT_FALSE(LoadDocumentRecord(m_folder + "/absent.qlr", 0, data, nullptr, nullptr, &error));
    EXPECT_EQ(error, m_folder + "/absent.qlr: No such file or directory");
}

// A named pipe or a folder in place of the document: refused at once, with the full load's
// message, rather than waited on or read without end.
TEST_F(DocumentRecordTest, ANamedPipeOrAFolderIsRefusedAsByTheFullLoad) {
    const std::string pipe = m_folder + "/pipe.qlr";
    // Nobody opens the write end, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, m_folder}) {
        SCOPED_TRACE(path);
        CDocumentData full;
        std::string fullError;
        ASSERT_FALSE(LoadDocumentFile(path, full, &fullError));
        CDocumentData peeked;
        CRecord record;
        std::size_t count = 0;
        std::string error;
        EXPECT_FALSE(LoadDocumentRecord(path, 0, peeked, &record, &count, &error));
        EXPECT_EQ(error, fullError);
    }
}

}  // namespace

/*
 * Pins down the optional block of named values that follows the classic bytes of a document: a tag
 * string, a 32-bit version, a 32-bit count, then that many name and value strings. The tests store
 * a document built by FillClassic, compare its bytes or load it again, and also pass it to a
 * reader that knows nothing of the block. A document with no such value set gets no block and
 * keeps its classic bytes. Trailing bytes without the tag are ignored, but once the tag is there a
 * damaged block rejects the file.
 */
#include "document/extensionblock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "document/documentfile.h"
#include "document/documentrecord.h"
#include "fileio/archivereader.h"
#include "fileio/wholefile.h"
#include "records/recordarchive.h"

namespace {

// The document reader as it was before the extension block existed, kept here unchanged: a
// document with the block must open in it with every classic value intact.
bool ClassicLoadDocument(std::string_view bytes, CDocumentData& data) {
    // Reads into locals and touches data after the last read has succeeded, so a failure leaves
    // the caller's document as it was. What remains in the reader is not looked at, which is why a
    // trailing block does no harm here.
    CArchiveReader reader(bytes);
    std::string subject, body, emailFieldName, separator;
    if (!reader.ReadString(subject) || !reader.ReadString(body) || !reader.ReadString(emailFieldName) ||
        !reader.ReadString(separator))
        return false;
    CRecordList records;
    if (!LoadRecords(reader, records)) return false;
    std::int32_t count = 0;
    if (!reader.ReadInt32(count)) return false;
    std::vector<std::string> fieldNames;
    // Zero or a negative count means no field names and is not an error.
    if (count > 0) {
        // A string takes at least its one length byte, so a count above the bytes left can't be
        // true. Checked before the resize, which would otherwise allocate whatever the file
        // claims.
        if (static_cast<std::size_t>(count) > reader.Remaining()) return false;
        fieldNames.resize(static_cast<std::size_t>(count));
        for (std::string& name : fieldNames) {
            if (!reader.ReadString(name)) return false;
        }
    }
    data.subject = std::move(subject);
    data.body = std::move(body);
    data.emailFieldName = std::move(emailFieldName);
    data.separator = std::move(separator);
    data.records.DeleteAll();
    data.records.SetLoadedRecords(records.ReleaseLoadedRecords());
    data.fieldNames = std::move(fieldNames);
    // Has to follow the assignment to fieldNames, from which it works.
    data.RebuildFieldNames();
    return true;
}

// Takes ints because a braced list of char would refuse 0xFF as a narrowing conversion where char
// is signed.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// Writes the one-byte length form alone, so the text must be ASCII and at most 254 bytes long:
// "Bcc" becomes 3, 'B', 'c', 'c'.
std::string ArchiveString(const std::string& text) { return static_cast<char>(text.size()) + text; }

// Leaves the extras alone, so a test sets just those it is about. The two records have opposite
// flags, which shows a swap of active and sent.
void FillClassic(CDocumentData& data) {
    data.subject = "Offer for <%FIELD_Name%>";
    data.body = "Dear <%FIELD_Name%>,\r\n";
    data.emailFieldName = "Mail";
    data.separator = ";";
    data.records.Assign({{"Ann;ann@example.com", 1, 0}, {"Bob;bob@example.com", 0, 1}});
    data.fieldNames = {"Name", "Mail"};
    data.RebuildFieldNames();
}

void ExpectSameClassicValues(CDocumentData& loaded, const CDocumentData& stored) {
    EXPECT_EQ(loaded.subject, stored.subject);
    EXPECT_EQ(loaded.body, stored.body);
    EXPECT_EQ(loaded.emailFieldName, stored.emailFieldName);
    EXPECT_EQ(loaded.separator, stored.separator);
    EXPECT_EQ(loaded.fieldNames, stored.fieldNames);
    // Hands the records out of the loaded document, which is why that parameter isn't const.
    const std::vector<CRecord> records = loaded.records.ReleaseLoadedRecords();
    // Fatal, because the loop below indexes both lists by this size.
    ASSERT_EQ(records.size(), stored.records.Records().size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].text, stored.records.Records()[i].text);
        EXPECT_EQ(records[i].active, stored.records.Records()[i].active);
        EXPECT_EQ(records[i].sent, stored.records.Records()[i].sent);
    }
}

TEST(ExtensionBlock, EveryValueSurvivesASaveAndLoad) {
    CDocumentData stored;
    FillClassic(stored);
    stored.extras.cc = "<%FIELD_Boss%>, office@example.com";
    stored.extras.bcc = "archive@example.com";
    stored.extras.replyTo = std::string(300, 'r');  // a 3-byte length prefix inside the block
    stored.extras.sendHtml = true;
    // Neither name is one the program knows; the second also shows that an empty value isn't
    // dropped.
    stored.extras.unknown = {{"Future-Switch", "1"}, {"Empty-Value", ""}};

    CDocumentData loaded;
    ASSERT_TRUE(LoadDocument(StoreDocument(stored), loaded));
    EXPECT_EQ(loaded.extras, stored.extras);
    ExpectSameClassicValues(loaded, stored);
    // Values this program does not know go back into the file as they came.
    CDocumentData again;
    ASSERT_TRUE(LoadDocument(StoreDocument(stored), again));
    // A load keeps its records apart from the list that Assign fills. They are put there first, so
    // that the second store starts from the same state as the first.
    again.records.Assign(again.records.ReleaseLoadedRecords());
    EXPECT_EQ(StoreDocument(again), StoreDocument(stored));
}

TEST(ExtensionBlock, WrittenOnlyWhenAValueIsSetAndAfterTheClassicBytes) {
    CDocumentData data;
    FillClassic(data);
    const std::string classic = StoreDocument(data);
    data.extras.bcc = "x@y";
    const std::string extended = StoreDocument(data);
    ASSERT_GT(extended.size(), classic.size());
    EXPECT_EQ(extended.substr(0, classic.size()), classic);
    // The tag has 19 characters, so the block is 20 bytes of tag, 4 of version, 4 of count and 4
    // each for name and value: 36 in all. Both integers are 1 with the low byte first, and the
    // unset values take no room.
    EXPECT_EQ(extended.substr(classic.size()),
              ArchiveString("Quillery.Extensions") + Bytes({1, 0, 0, 0, 1, 0, 0, 0}) + ArchiveString("Bcc") +
                  ArchiveString("x@y"));

    // Starts from empty extras, so the Bcc of the step before doesn't count. The switch is stored
    // as the text "1".
    data.extras = CMailingExtras();
    data.extras.sendHtml = true;
    EXPECT_EQ(StoreDocument(data).substr(classic.size()),
              ArchiveString("Quillery.Extensions") + Bytes({1, 0, 0, 0, 1, 0, 0, 0}) + ArchiveString("Send-As-HTML") +
                  ArchiveString("1"));

    data.extras = CMailingExtras();
    EXPECT_EQ(StoreDocument(data), classic);
}

TEST(ExtensionBlock, ClassicDocumentIsByteIdenticalAfterALoadAndSave) {
    std::string fixture;
    ASSERT_TRUE(ReadWholeFile(std::string(QUILLERY_DOCUMENT_DATA_DIR) + "/new_document.qlr", fixture));
    CDocumentData built;
    FillClassic(built);
    // One document comes from a file on disk and one from the writer, so the check doesn't rest on
    // the writer's output alone.
    for (const std::string& bytes : {fixture, StoreDocument(built)}) {
        CDocumentData loaded;
        ASSERT_TRUE(LoadDocument(bytes, loaded));
        EXPECT_TRUE(loaded.extras.IsEmpty());
        loaded.records.Assign(loaded.records.ReleaseLoadedRecords());
        EXPECT_EQ(StoreDocument(loaded), bytes);
    }
}

TEST(ExtensionBlock, DocumentWithTheBlockOpensInTheClassicReader) {
    CDocumentData stored;
    FillClassic(stored);
    stored.extras.cc = "cc@example.com";
    stored.extras.bcc = "bcc@example.com";
    stored.extras.replyTo = "reply@example.com";
    CDocumentData loaded;
    ASSERT_TRUE(ClassicLoadDocument(StoreDocument(stored), loaded));
    ExpectSameClassicValues(loaded, stored);
}

TEST(ExtensionBlock, OtherTrailingBytesAreIgnoredAsBefore) {
    CDocumentData data;
    FillClassic(data);
    const std::string classic = StoreDocument(data);
    // Read as an archive string, the first tail is empty, the second claims 103 bytes ('g') with
    // six left, and the third is well formed but carries another tag.
    for (const std::string& tail : {Bytes({0}), std::string("garbage"), ArchiveString("Quillery.Other")}) {
        SCOPED_TRACE(tail);
        CDocumentData loaded;
        // A document without the block must clear what the caller's extras held before.
        loaded.extras.cc = "left over";
        ASSERT_TRUE(LoadDocument(classic + tail, loaded));
        EXPECT_TRUE(loaded.extras.IsEmpty());
    }
}

TEST(ExtensionBlock, LaterVersionIsReadUpToItsValues) {
    CDocumentData data;
    FillClassic(data);
    // Version 2 with two values: Cc is known, Html is kept as unknown, and the bytes after the
    // counted values are passed over.
    const std::string bytes = StoreDocument(data) + ArchiveString("Quillery.Extensions") +
                              Bytes({2, 0, 0, 0, 2, 0, 0, 0}) + ArchiveString("Cc") + ArchiveString("c@x") +
                              ArchiveString("Html") + ArchiveString("1") + "appended by version 2";
    CDocumentData loaded;
    ASSERT_TRUE(LoadDocument(bytes, loaded));
    EXPECT_EQ(loaded.extras.cc, "c@x");
    ASSERT_EQ(loaded.extras.unknown.size(), 1u);
    EXPECT_EQ(loaded.extras.unknown[0], (std::pair<std::string, std::string>("Html", "1")));
}

TEST(ExtensionBlock, BlockCutShortOrClaimingTooMuchRejectsTheFile) {
    CDocumentData data;
    FillClassic(data);
    const std::string classic = StoreDocument(data);
    data.extras.cc = "cc@example.com";
    data.extras.replyTo = "reply@example.com";
    const std::string extended = StoreDocument(data);
    // First byte after the tag and its length byte. The version lies at tagEnd to tagEnd + 3, the
    // count at + 4 to + 7 and the first name from + 8, so a cut at + 9 leaves that name's length
    // byte without its text.
    const std::size_t tagEnd = classic.size() + 1 + std::string("Quillery.Extensions").size();
    struct Case {
        const char* rule;
        std::string bytes;
    };
    const std::string block = ArchiveString("Quillery.Extensions");
    // The last case claims 0x7FFFFFFF values with two bytes left; the count has to be held against
    // the bytes that remain.
    const Case kCases[] = {
        {"cut_in_version", extended.substr(0, tagEnd + 2)},
        {"cut_in_count", extended.substr(0, tagEnd + 6)},
        {"cut_in_a_name", extended.substr(0, tagEnd + 9)},
        {"cut_in_the_last_value", extended.substr(0, extended.size() - 1)},
        {"version_zero", classic + block + Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {"negative_count", classic + block + Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"count_beyond_the_bytes", classic + block + Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rule);
        CDocumentData loaded;
        loaded.subject = "unchanged";
        std::string error;
        EXPECT_FALSE(LoadDocument(c.bytes, loaded, &error));
        EXPECT_EQ(error, kUnexpectedFileFormat);
        EXPECT_EQ(loaded.subject, "unchanged");
    }
}

TEST(ExtensionBlock, SingleRecordLoadReadsTheBlockToo) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quillery-extblock-test";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "doc.qlr").string();
    CDocumentData stored;
    FillClassic(stored);
    stored.extras.cc = "cc@example.com";
    ASSERT_TRUE(SaveDocumentFile(path, stored));
    CDocumentData loaded;
    CRecord record;
    std::size_t count = 0;
    ASSERT_TRUE(LoadDocumentRecord(path, 1, loaded, &record, &count));
    EXPECT_EQ(loaded.extras, stored.extras);
    EXPECT_EQ(record.text, "Bob;bob@example.com");

    // Three bytes less cut into the Cc value at the very end. Record 0 lies well before the
    // damage, yet the load is refused, so it can't stop reading at the wanted record.
    ASSERT_TRUE(WriteFileAtomically(path, StoreDocument(stored).substr(0, StoreDocument(stored).size() - 3)));
    std::string error;
    EXPECT_FALSE(LoadDocumentRecord(path, 0, loaded, &record, &count, &error));
    EXPECT_EQ(error, kUnexpectedFileFormat);
    std::filesystem::remove_all(folder);
}

}  // namespace

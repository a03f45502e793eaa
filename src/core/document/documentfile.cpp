/*
 * Turns a whole mailing document into one byte string and back, with disk access kept to two thin
 * wrappers. Reading follows the stored order of head, records and tail on one shared reader, since
 * each part begins where the previous one ended. The parts land in locals and move into the
 * document only after all of them have parsed. Loaded records wait apart from the list that
 * StoreDocument writes, so they must be taken over before the document is saved again.
 */
#include "document/documentfile.h"

#include "document/documentparts.h"
#include "document/extensionblock.h"
#include "fileio/archivereader.h"
#include "fileio/archivewriter.h"
#include "fileio/wholefile.h"
#include "records/recordarchive.h"

namespace {

// A rough size so that a large document is built without repeated reallocation.
std::size_t EstimatedSize(const CDocumentData& data) {
    std::size_t size = data.subject.size() + data.body.size() + data.emailFieldName.size() + data.separator.size() + 64;
    // The 11 covers a record's two 4-byte marks and a 3-byte length prefix, enough for narrow
    // texts up to 65533 bytes; where the estimate falls short, the string just grows.
    for (const CRecord& record : data.records.Records()) size += record.text.size() + 11;
    for (const std::string& name : data.fieldNames) size += name.size() + 5;
    return size;
}

void Fail(std::string* error) {
    if (error) *error = kUnexpectedFileFormat;
}

}  // namespace

std::string StoreDocument(const CDocumentData& data) {
    std::string bytes;
    bytes.reserve(EstimatedSize(data));
    CArchiveWriter writer(bytes);
    writer.WriteString(data.subject);
    writer.WriteString(data.body);
    writer.WriteString(data.emailFieldName);
    writer.WriteString(data.separator);
    StoreRecords(data.records, writer);
    writer.WriteInt32(static_cast<std::int32_t>(data.fieldNames.size()));
    for (const std::string& name : data.fieldNames) writer.WriteString(name);
    StoreExtensionBlock(data.extras, writer);
    return bytes;
}

bool ReadDocumentHead(CArchiveReader& reader, DocumentHead& head) {
    return reader.ReadString(head.subject) && reader.ReadString(head.body) && reader.ReadString(head.emailFieldName) &&
           reader.ReadString(head.separator);
}

bool ReadDocumentTail(CArchiveReader& reader, DocumentTail& tail) {
    std::int32_t count = 0;
    if (!reader.ReadInt32(count)) return false;
    // A zero or negative count means no names, and reading goes on with the extension block. A
    // count of 5 with 3 bytes left is refused before the resize.
    if (count > 0) {
        // Each name takes at least its 1-byte prefix.
        if (static_cast<std::size_t>(count) > reader.Remaining()) return false;
        tail.fieldNames.resize(static_cast<std::size_t>(count));
        for (std::string& name : tail.fieldNames) {
            if (!reader.ReadString(name)) return false;
        }
    }
    // Absent passes as well: a classic file ends here, and its extras come back empty.
    return ReadExtensionBlock(reader, tail.extras) != ExtensionBlockResult::Malformed;
}

void TakeDocumentParts(DocumentHead&& head, DocumentTail&& tail, CDocumentData& data) {
    data.subject = std::move(head.subject);
    data.body = std::move(head.body);
    data.emailFieldName = std::move(head.emailFieldName);
    data.separator = std::move(head.separator);
    data.extras = std::move(tail.extras);
    data.fieldNames = std::move(tail.fieldNames);
    // m_fieldNames is derived from fieldNames, so it has to be rebuilt after the move.
    data.RebuildFieldNames();
}

bool LoadDocument(std::string_view bytes, CDocumentData& data, std::string* error) {
    // Everything is read into locals first so that a file failing half-way changes nothing.
    CArchiveReader reader(bytes);
    DocumentHead head;
    CRecordList records;
    DocumentTail tail;
    if (!ReadDocumentHead(reader, head) || !LoadRecords(reader, records) || !ReadDocumentTail(reader, tail)) {
        Fail(error);
        return false;
    }
    data.records.DeleteAll();
    (void)data.records.GetNextActiveRecord(true);
    data.records.SetLoadedRecords(records.ReleaseLoadedRecords());
    TakeDocumentParts(std::move(head), std::move(tail), data);
    return true;
}

bool SaveDocumentFile(const std::string& path, const CDocumentData& data, std::string* error) {
    return WriteFileAtomically(path, StoreDocument(data), error);
}

bool LoadDocumentFile(const std::string& path, CDocumentData& data, std::string* error) {
    std::string bytes;
    if (!ReadRegularFile(path, bytes, error)) return false;
    return LoadDocument(bytes, data, error);
}

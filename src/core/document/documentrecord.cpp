/*
 * Pulls one record out of a document file by walking its items in stored order: four strings, the
 * counted records, the counted field names, then the optional extension block. Records have no
 * fixed size, so those before the wanted one must be decoded to find where it starts, and those
 * after it to reach the field names. Everything is parsed into locals, and the caller's objects
 * are assigned once the last check has passed.
 */
#include "document/documentrecord.h"

#include <cstdint>
#include <vector>

#include "document/documentfile.h"
#include "document/extensionblock.h"
#include "fileio/archivereader.h"
#include "fileio/wholefile.h"

namespace {

// The smallest stored record: a 1-byte empty string and two 4-byte marks.
constexpr std::size_t kMinimumRecordBytes = 1 + 4 + 4;

bool Fail(std::string* error) {
    if (error) *error = kUnexpectedFileFormat;
    return false;
}

}  // namespace

bool LoadDocumentRecord(const std::string& path, std::size_t index, CDocumentData& data, CRecord* record,
                        std::size_t* recordCount, std::string* error) {
    std::string bytes;
    // As LoadDocumentFile reads it: a pipe or a device in its place is refused, not waited on.
    if (!ReadRegularFile(path, bytes, error)) return false;
    CArchiveReader reader(bytes);
    std::string subject, body, emailFieldName, separator;
    if (!reader.ReadString(subject) || !reader.ReadString(body) || !reader.ReadString(emailFieldName) ||
        !reader.ReadString(separator))
        return Fail(error);

    std::int32_t count = 0;
    if (!reader.ReadInt32(count)) return Fail(error);
    // A negative count is taken as no records, and reading goes straight on to the field names.
    const std::size_t records = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Refuses an impossible count before the loop starts: with 90 bytes left, at most 10 records
    // of 9 bytes can follow.
    if (records > reader.Remaining() / kMinimumRecordBytes) return Fail(error);
    CRecord kept;
    CRecord passing;  // one buffer for every record read past
    for (std::size_t i = 0; i < records; ++i) {
        CRecord& target = i == index ? kept : passing;
        if (!reader.ReadString(target.text) || !reader.ReadInt32(target.active) || !reader.ReadInt32(target.sent))
            return Fail(error);
    }

    std::int32_t fieldCount = 0;
    if (!reader.ReadInt32(fieldCount)) return Fail(error);
    std::vector<std::string> fieldNames;
    if (fieldCount > 0) {
        // Each name takes at least one byte, its length prefix. Testing the count against the
        // bytes left keeps a false one from reaching resize.
        if (static_cast<std::size_t>(fieldCount) > reader.Remaining()) return Fail(error);
        fieldNames.resize(static_cast<std::size_t>(fieldCount));
        for (std::string& name : fieldNames) {
            if (!reader.ReadString(name)) return Fail(error);
        }
    }

    CMailingExtras extras;
    if (ReadExtensionBlock(reader, extras) == ExtensionBlockResult::Malformed) return Fail(error);

    data.subject = std::move(subject);
    data.body = std::move(body);
    data.emailFieldName = std::move(emailFieldName);
    data.separator = std::move(separator);
    data.extras = std::move(extras);
    data.fieldNames = std::move(fieldNames);
    data.RebuildFieldNames();
    if (recordCount) *recordCount = records;
    if (record && index < records) *record = std::move(kept);
    return true;
}

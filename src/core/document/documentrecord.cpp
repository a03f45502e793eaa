#include "document/documentrecord.h"

#include <cstdint>

#include "document/documentfile.h"
#include "document/documentparts.h"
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
    DocumentHead head;
    if (!ReadDocumentHead(reader, head)) return Fail(error);

    std::int32_t count = 0;
    if (!reader.ReadInt32(count)) return Fail(error);
    const std::size_t records = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (records > reader.Remaining() / kMinimumRecordBytes) return Fail(error);
    CRecord kept;
    CRecord passing;  // one buffer for every record read past
    for (std::size_t i = 0; i < records; ++i) {
        CRecord& target = i == index ? kept : passing;
        if (!reader.ReadString(target.text) || !reader.ReadInt32(target.active) || !reader.ReadInt32(target.sent))
            return Fail(error);
    }

    DocumentTail tail;
    if (!ReadDocumentTail(reader, tail)) return Fail(error);
    TakeDocumentParts(std::move(head), std::move(tail), data);
    if (recordCount) *recordCount = records;
    if (record && index < records) *record = std::move(kept);
    return true;
}

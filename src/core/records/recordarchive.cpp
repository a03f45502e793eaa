#include "records/recordarchive.h"

namespace {

// The smallest stored record: a 1-byte empty string and two 4-byte marks.
constexpr std::size_t kMinimumRecordBytes = 1 + 4 + 4;

}  // namespace

void StoreRecords(const CRecordList& list, CArchiveWriter& writer) {
    writer.WriteInt32(static_cast<std::int32_t>(list.GetCount()));
    for (const CRecord& record : list.Records()) {
        writer.WriteString(record.text);
        writer.WriteInt32(record.active);
        writer.WriteInt32(record.sent);
    }
}

bool LoadRecords(CArchiveReader& reader, CRecordList& list) {
    std::int32_t count = 0;
    if (!reader.ReadInt32(count)) return false;
    std::vector<CRecord> records;
    if (count > 0) {
        // A hostile count must fail here, before it can size an allocation.
        if (static_cast<std::size_t>(count) > reader.Remaining() / kMinimumRecordBytes) return false;
        records.resize(static_cast<std::size_t>(count));
        for (CRecord& record : records) {
            if (!reader.ReadString(record.text) || !reader.ReadInt32(record.active) || !reader.ReadInt32(record.sent))
                return false;
        }
    }
    list.SetLoadedRecords(std::move(records));
    return true;
}

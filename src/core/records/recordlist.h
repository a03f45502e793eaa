#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

enum class RecordMark { Sent, Active };

// The ordered records of one document with the send cursor, and the records read from a file
// that wait to be taken over when the record pane is first shown. Records have no identity
// besides their position; duplicates and empty texts are allowed. No UI: a view model reads it
// through GetCount()/GetRecord() and changes it through the editing calls below.
// Indexes are 0-based. Calls with an index out of range are ignored (or return nothing).
// Not thread-safe: the owner (the UI thread) serialises access.
class CRecordList {
public:
    static constexpr std::ptrdiff_t kBeforeFirst = -1;

    std::size_t GetCount() const { return m_records.size(); }
    bool IsEmpty() const { return m_records.empty(); }
    // Precondition: index < GetCount().
    const CRecord& GetRecord(std::size_t index) const { return m_records[index]; }
    const std::vector<CRecord>& Records() const { return m_records; }

    void Append(CRecord record);
    // Inserts before `index`; at or past the end, appends.
    void InsertAt(CRecord record, std::size_t index);
    void InsertRange(std::size_t index, std::vector<CRecord> records);
    void DeleteAt(std::size_t index);
    // Removes up to `count` records from `first` on (fewer when the end comes first).
    void EraseRange(std::size_t first, std::size_t count);
    // Leaves the list empty; callers that show the list add a default record afterwards.
    void DeleteAll();
    // Replaces every record (import, sort).
    void Assign(std::vector<CRecord> records);

    void SetText(std::size_t index, std::string text);
    void SetActive(std::size_t index, std::int32_t active);
    void SetSent(std::size_t index, std::int32_t sent);
    // Every record: active becomes 1 or 0 and sent becomes 0.
    void SetAllActive(bool active);

    // With `reset`: the cursor goes before the first record and nothing is returned. Otherwise
    // the cursor moves to the next record that is active and has non-empty text and a copy of
    // its text is returned; past the end the cursor goes back before the first record and
    // nothing is returned.
    std::optional<std::string> GetNextActiveRecord(bool reset);
    // At the cursor: RecordMark::Sent sets `sent` to 1 when `value` is non-zero, else 0;
    // RecordMark::Active deactivates when `value` is non-zero (active 0) and activates otherwise.
    // Returns the index changed, or nothing when the cursor is not on a record.
    std::optional<std::size_t> MarkCurrentRecord(RecordMark mark, int value);
    std::ptrdiff_t Cursor() const { return m_cursor; }
    // Puts the cursor back where Cursor() was (a run with several sessions marks a record taken
    // before the one at the cursor); anything out of range puts it before the first record.
    void SetCursor(std::ptrdiff_t cursor);

    // Records read from a document file, kept aside in order (replacing any kept before).
    void SetLoadedRecords(std::vector<CRecord> records);
    const std::vector<CRecord>& LoadedRecords() const { return m_loaded; }
    // Hands the loaded records to the caller and forgets them.
    std::vector<CRecord> ReleaseLoadedRecords();
    // Appends the loaded records to the list and forgets them; then adds one default record
    // ("", active, not sent) when the list is still empty.
    void TakeLoadedRecords();

private:
    std::vector<CRecord> m_records;
    std::vector<CRecord> m_loaded;
    std::ptrdiff_t m_cursor = kBeforeFirst;
};

/*
 * Keeps the working records, the loaded records and the send cursor, and moves data between them.
 * Loaded records wait in their own vector until they are merged into the working ones or released
 * to the caller. A run resets the cursor, then alternates between fetching the next sendable text
 * and marking the record the cursor stopped on. Edits do not adjust the cursor, so the cursor
 * methods check it against the current size.
 */
#include "records/recordlist.h"

#include <algorithm>
#include <iterator>

void CRecordList::Append(CRecord record) { m_records.push_back(std::move(record)); }

void CRecordList::InsertAt(CRecord record, std::size_t index) {
    // Clamping comes before the iterator arithmetic, because forming an iterator past end() is
    // undefined.
    index = std::min(index, m_records.size());
    m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(index), std::move(record));
}

void CRecordList::InsertRange(std::size_t index, std::vector<CRecord> records) {
    index = std::min(index, m_records.size());
    m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(records.begin()),
                     std::make_move_iterator(records.end()));
}

void CRecordList::DeleteAt(std::size_t index) { EraseRange(index, 1); }

void CRecordList::EraseRange(std::size_t first, std::size_t count) {
    if (first >= m_records.size()) return;
    // Comparing with the remaining length avoids first + count, which could overflow for a huge
    // count. The early return keeps the subtraction from wrapping. With 5 records, first 3 and
    // count 10, two are erased.
    count = std::min(count, m_records.size() - first);
    const auto begin = m_records.begin() + static_cast<std::ptrdiff_t>(first);
    m_records.erase(begin, begin + static_cast<std::ptrdiff_t>(count));
}

void CRecordList::DeleteAll() { m_records.clear(); }

void CRecordList::Assign(std::vector<CRecord> records) { m_records = std::move(records); }

void CRecordList::SetText(std::size_t index, std::string text) {
    if (index < m_records.size()) m_records[index].text = std::move(text);
}

void CRecordList::SetActive(std::size_t index, std::int32_t active) {
    if (index < m_records.size()) m_records[index].active = active;
}

void CRecordList::SetSent(std::size_t index, std::int32_t sent) {
    if (index < m_records.size()) m_records[index].sent = sent;
}

void CRecordList::SetAllActive(bool active) {
    for (CRecord& record : m_records) {
        record.active = active ? 1 : 0;
        record.sent = 0;
    }
}

std::optional<std::string> CRecordList::GetNextActiveRecord(bool reset) {
    if (reset) {
        m_cursor = kBeforeFirst;
        return std::nullopt;
    }
    for (;;) {
        // Starting from kBeforeFirst (-1), the first step lands on index 0. The cursor stays on
        // the record returned, which is what MarkCurrentRecord relies on.
        ++m_cursor;
        if (m_cursor >= static_cast<std::ptrdiff_t>(m_records.size())) {
            // The next call without a reset starts over from the top, so a caller must stop at the
            // empty result or it will go through the list again.
            m_cursor = kBeforeFirst;
            return std::nullopt;
        }
        const CRecord& record = m_records[static_cast<std::size_t>(m_cursor)];
        if (record.active != 0 && !record.text.empty()) return record.text;
    }
}

void CRecordList::SetCursor(std::ptrdiff_t cursor) {
    m_cursor = cursor >= 0 && cursor < static_cast<std::ptrdiff_t>(m_records.size()) ? cursor : kBeforeFirst;
}

std::optional<std::size_t> CRecordList::MarkCurrentRecord(RecordMark mark, int value) {
    // Records deleted above the cursor during a run can leave it past the end.
    if (m_cursor < 0 || m_cursor >= static_cast<std::ptrdiff_t>(m_records.size())) return std::nullopt;
    CRecord& record = m_records[static_cast<std::size_t>(m_cursor)];
    if (mark == RecordMark::Sent)
        record.sent = value != 0 ? 1 : 0;
    else
        record.active = value != 0 ? 0 : 1;
    return static_cast<std::size_t>(m_cursor);
}

void CRecordList::SetLoadedRecords(std::vector<CRecord> records) { m_loaded = std::move(records); }

std::vector<CRecord> CRecordList::ReleaseLoadedRecords() {
    std::vector<CRecord> loaded = std::move(m_loaded);
    m_loaded = {};
    return loaded;
}

void CRecordList::TakeLoadedRecords() {
    if (m_records.empty())
        m_records = std::move(m_loaded);
    else
        m_records.insert(m_records.end(), std::make_move_iterator(m_loaded.begin()),
                         std::make_move_iterator(m_loaded.end()));
    // The insert branch moves the records' contents but leaves the elements themselves in
    // m_loaded; without this a second call would append them again.
    m_loaded = {};
    if (m_records.empty()) m_records.emplace_back();
}

/*
 * Carries out commands on a record list in place: clearing, marking, finding duplicates, sorting
 * and discarding. Commands that remove records finish with EnsureOneRecord, so the list does not
 * end up empty. Sorting and discarding build a new vector and hand it to Assign, while the marking
 * commands change the records by index.
 */
#include "recordfiles/recordcommands.h"

#include <algorithm>
#include <set>

#include "records/fieldsplit.h"
#include "recordfiles/recorddata.h"
#include "text/utf8.h"

namespace {

void EnsureOneRecord(CRecordList& records)
{
    if (records.IsEmpty())
        records.Append(CRecord{});
}

// Rebuilds the list from the records that `keep` accepts; returns how many were dropped.
template <typename Keep>
std::size_t KeepRecords(CRecordList& records, Keep keep)
{
    std::vector<CRecord> kept;
    kept.reserve(records.GetCount());
    for (const CRecord& record : records.Records()) {
        if (keep(record))
            kept.push_back(record);
    }
    const std::size_t dropped = records.GetCount() - kept.size();
    // When every record is kept, the list is not reassigned. EnsureOneRecord still runs, so a list
    // that was empty gains its default record although 0 is returned.
    if (dropped > 0)
        records.Assign(std::move(kept));
    EnsureOneRecord(records);
    return dropped;
}

bool LessAsBytes(const std::string& left, const std::string& right)
{
    // std::string compares through char_traits<char>, which compares as unsigned char.
    return left.compare(right) < 0;
}

}  // namespace

void ClearRecords(CRecordList& records)
{
    records.DeleteAll();
    EnsureOneRecord(records);
}

void ClearDataFields(std::vector<std::string>& fieldEntries, std::string& emailField)
{
    fieldEntries.assign(1, std::string());
    emailField = kNoEmailField;
}

void SetAllRecordsActive(CRecordList& records, bool active)
{
    records.SetAllActive(active);
}

void InvertAllRecords(CRecordList& records)
{
    for (std::size_t i = 0; i < records.GetCount(); ++i) {
        // Any non-zero mark counts as active and becomes 0; only 0 becomes 1.
        records.SetActive(i, records.GetRecord(i).active == 0 ? 1 : 0);
        records.SetSent(i, 0);
    }
}

std::size_t DeactivateDuplicateRecords(CRecordList& records, std::string_view separator,
                                       const std::vector<std::string>& fieldNames, std::string_view emailField)
{
    const bool byEmail = !emailField.empty() && emailField != kNoEmailField;
    std::set<std::string> seen;
    std::size_t deactivated = 0;
    for (std::size_t i = 0; i < records.GetCount(); ++i) {
        const CRecord& record = records.GetRecord(i);
        std::string key = byEmail ? SplitAtEmailField(record.text, separator, fieldNames, emailField).email : record.text;
        // An empty key is refused before it reaches the set. insert gives true only for the first
        // holder of a key: the texts "a", "b", "a", "" keep the first two. An inactive first
        // holder claims its key as well, so later active records with that key are still
        // deactivated.
        const bool keep = !key.empty() && seen.insert(std::move(key)).second;
        if (!keep) {
            // Only a real change is counted, so running the command again on the same data returns
            // 0.
            if (record.active != 0)
                ++deactivated;
            records.SetActive(i, 0);
        }
        records.SetSent(i, 0);
    }
    return deactivated;
}

// With separator ";" and three entries, "a;b;c;d" gives "b" for position 1 and "c;d" for position
// 2, the last. For "a;b", position 1 gives an empty key, since no separator follows "b".
std::string SortKey(std::string_view text, std::string_view separator, std::size_t position, std::size_t fieldEntryCount)
{
    // An empty separator is found at once and skips nothing, so the last field still takes the
    // whole text and every other field gets an empty key.
    if (position >= fieldEntryCount)
        return std::string();
    std::size_t from = 0;
    for (std::size_t skipped = 0; skipped < position; ++skipped) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos)
            return std::string();
        from = at + separator.size();
    }
    if (position + 1 == fieldEntryCount)
        return std::string(text.substr(from));
    const std::size_t end = text.find(separator, from);
    if (end == std::string_view::npos)
        return std::string();
    return std::string(text.substr(from, end - from));
}

void SortRecords(CRecordList& records, const std::vector<std::string>& fieldEntries, std::string_view separator,
                 std::string_view fieldName, bool descending)
{
    // When no entry matches, the position equals the entry count. SortKey answers that with an
    // empty key for each record, so the stable sort leaves the order as it was.
    const auto match = std::find(fieldEntries.begin(), fieldEntries.end(), fieldName);
    const auto position = static_cast<std::size_t>(match - fieldEntries.begin());

    // Keys are worked out once per record instead of at each comparison, and travel with a copy of
    // their record.
    struct Entry {
        std::string key;
        CRecord record;
    };
    std::vector<Entry> entries;
    entries.reserve(records.GetCount());
    for (const CRecord& record : records.Records())
        entries.push_back(Entry{SortKey(record.text, separator, position, fieldEntries.size()), record});
    // Stable, so records with equal keys keep the order the user gave them.
    std::stable_sort(entries.begin(), entries.end(), [descending](const Entry& left, const Entry& right) {
        // Descending swaps the operands rather than negating the result. Equal keys then compare
        // as not less in both directions, which stable_sort needs for a valid order and for
        // keeping ties in place.
        return descending ? LessAsBytes(right.key, left.key) : LessAsBytes(left.key, right.key);
    });
    std::vector<CRecord> sorted;
    sorted.reserve(entries.size());
    for (Entry& entry : entries)
        sorted.push_back(std::move(entry.record));
    records.Assign(std::move(sorted));
    // Called only for its effect on the cursor, which would otherwise relate to the old order.
    records.GetNextActiveRecord(true);
}

std::size_t DiscardDeactivatedRecords(CRecordList& records)
{
    return KeepRecords(records, [](const CRecord& record) { return record.active != 0; });
}

std::size_t DiscardBlankRecords(CRecordList& records, std::string_view separator)
{
    return KeepRecords(records, [separator](const CRecord& record) {
        if (record.text.empty())
            return false;
        // Characters, not bytes: "\u00E0" must not count as blank because the separator is "\u00E9",
        // whose first byte it shares.
        std::size_t length = 0;
        const char32_t first = DecodeCharacter(record.text, length);
        if (first == ' ')
            return false;
        // The loop has no step of its own because DecodeCharacter moves `position` forward. With
        // separator ",;" the records ",x" and ";x" are dropped, while "x,;" stays.
        for (std::size_t position = 0; position < separator.size();) {
            if (DecodeCharacter(separator, position) == first)
                return false;
        }
        return true;
    });
}

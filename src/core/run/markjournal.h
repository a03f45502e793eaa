#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/recordlist.h"

class CDocumentData;

// The marks a mailing run gives its records, kept durable while the run goes on without
// rewriting the document: an append-only file beside the document ("<document>.marks") that
// gets one write(2) per record, so the marks survive a killed process, and an fdatasync every
// few seconds and at the end, so they survive a crash of the machine within that window.
// At the end of the run the front end saves the document and removes the journal; a journal
// left by a run that did not end is folded in by FoldMarkJournal when the document is next
// opened.
//
// Each entry names the record by its index and by a hash of its text; folding applies an entry
// only when the record at that index still has that text, so a journal never marks a record it
// was not written for. Applying an entry twice has the effect of applying it once.
//
// While a run writes the journal it holds an flock on it, so a fold by another process
// (the GUI opening the same document) can tell that the journal is still growing.
//
// Each attempt to mail a record is journalled as begun right before DATA, and as failed
// when it did not deliver (a delivery is its sent mark). A record whose last attempt began with
// no outcome after it is *uncertain*: the run died or was aborted while the mail was in flight,
// and it may have arrived. Uncertain records outlive the save of the document: the journal then
// keeps just them, until a run settles them (mails them again or marks them sent).
//
// The journal is named after the document's canonical path, so every link to the document
// finds the same one.

std::string MarkJournalPath(const std::string& documentPath);

enum class JournalStatus {
    None,     // there is no journal (or it holds no entry)
    Applied,  // entries were applied
    Busy,     // a run is still writing it; nothing applied
    Error,    // it cannot be read, or (FoldMarkJournal) the document cannot be saved
};

class CMarkJournal {
public:
    static constexpr std::chrono::seconds kSyncInterval{2};

    CMarkJournal() = default;
    ~CMarkJournal();
    CMarkJournal(const CMarkJournal&) = delete;
    CMarkJournal& operator=(const CMarkJournal&) = delete;

    // Opens (creating when missing) the journal of `documentPath` for appending and locks it.
    // False, with the reason in `*error`, when it cannot be opened or another process holds it.
    [[nodiscard]] bool Open(const std::string& documentPath, std::string* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }

    // One entry in one write: the record at `index` with text `recordText` was marked sent
    // and/or deactivated. Syncs when the last sync is kSyncInterval old. False when the write
    // failed (the journal is then closed and later appends fail too).
    [[nodiscard]] bool Append(std::size_t index, std::string_view recordText, bool sent, bool deactivated);
    // An attempt to mail the record at `index` begins, or ended without delivering. False as
    // for Append.
    [[nodiscard]] bool AppendAttemptStart(std::size_t index, std::string_view recordText);
    [[nodiscard]] bool AppendAttemptFailed(std::size_t index, std::string_view recordText);
    // "<journal>: <reason>" of the last failed write, open or sync.
    const std::string& LastError() const { return m_lastError; }

    // Applies the entries already in the open journal (left by runs that did not end) to
    // `records`, as ApplyMarkJournal does, reading through the handle this object holds locked.
    [[nodiscard]] JournalStatus ApplyTo(CRecordList& records, std::size_t* applied = nullptr,
                                        std::vector<std::size_t>* uncertain = nullptr, std::string* error = nullptr);

    // Forces the entries written so far to the disk.
    [[nodiscard]] bool Sync();

    // Whether Append, Sync and Close force the entries to the disk; on by default. A run into a
    // folder turns it off: its marks need only survive a killed process, which each entry's
    // write already gives, since after a crash of the machine the run can simply be made again
    // (nothing of it left the machine).
    void SetSynced(bool synced) { m_synced = synced; }

    // Syncs and closes; the file stays.
    void Close();
    // Closes, and removes the file when Open created it and nothing was appended since: for a
    // run that gives up before it starts, so it leaves no trace.
    void Discard();
    // Removes the file (once the document holding its marks has been saved) and closes.
    [[nodiscard]] bool RemoveAndClose(std::string* error = nullptr);
    // Once the document holding the marks is saved: removes the journal when `uncertain` is
    // empty, else replaces it by one that holds only those records of `records` (indexes) as
    // begun; closes in both cases.
    [[nodiscard]] bool Finish(const CRecordList& records, const std::vector<std::size_t>& uncertain,
                              std::string* error = nullptr);

private:
    bool AppendLine(const std::string& line);

    int m_fd = -1;
    std::string m_path;
    std::string m_lastError;
    bool m_created = false;
    bool m_written = false;
    bool m_synced = true;
    std::chrono::steady_clock::time_point m_lastSync;
};

// Applies the journal of `documentPath` to `records` in memory. `applied` (when given) gets the
// number of entries that matched their record; `uncertain` (when given) the indexes, in
// increasing order, of the records left uncertain. The journal stays on disk. A torn last entry
// (a write cut short) and malformed lines are skipped.
[[nodiscard]] JournalStatus ApplyMarkJournal(const std::string& documentPath, CRecordList& records,
                                             std::size_t* applied = nullptr, std::string* error = nullptr,
                                             std::vector<std::size_t>* uncertain = nullptr);

// Removes the journal of `documentPath` once its marks are in the saved document; attempts in it
// that have no outcome (uncertain records) are no marks a document holds, so when there are any
// the journal is replaced by one holding just them. True when that is done (or there was no
// journal); false with the reason in `*error` when a run holds it or the change failed.
[[nodiscard]] bool RemoveMarkJournal(const std::string& documentPath, std::string* error = nullptr);

// Folds a journal into a document that was just opened from `documentPath`: applies it to the
// document's records (taking over records still waiting in the loaded sequence first), saves
// the document atomically and removes the journal (keeping only its uncertain records, when
// there are any). None when there is no journal (the document
// is not touched), Busy when a run still holds it, Error when reading or saving failed (the
// journal then stays, so no mark is lost; the records in memory may already carry the marks).
[[nodiscard]] JournalStatus FoldMarkJournal(const std::string& documentPath, CDocumentData& document,
                                            std::string* error = nullptr);

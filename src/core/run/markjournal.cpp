#include "run/markjournal.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/documentfile.h"
#include "fileio/wholefile.h"
#include "run/documentclaim.h"

namespace {

constexpr std::string_view kHeaderLine = "QUILLERY-MARKS 1\n";

// FNV-1a, 64 bits: enough to tell a record's text from another's at the same index.
std::uint64_t HashText(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string SystemError(const std::string& path)
{
    return path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

struct Entry {
    std::size_t index = 0;
    std::uint64_t hash = 0;
    bool sent = false;
    bool deactivated = false;
    bool began = false;   // B: an attempt to mail the record started
    bool failed = false;  // F: that attempt ended without delivering
};

// "<index> <letters> <16 hex digits>" without the line end; the letters are S (sent),
// A (deactivated), B (attempt began), F (attempt failed), at least one of them.
bool ParseEntry(std::string_view line, Entry& entry)
{
    const char* p = line.data();
    const char* end = line.data() + line.size();
    auto index = std::from_chars(p, end, entry.index);
    if (index.ec != std::errc() || index.ptr == end || *index.ptr != ' ')
        return false;
    p = index.ptr + 1;
    entry.sent = entry.deactivated = entry.began = entry.failed = false;
    const char* letters = p;
    for (; p < end && *p != ' '; ++p) {
        switch (*p) {
        case 'S': entry.sent = true; break;
        case 'A': entry.deactivated = true; break;
        case 'B': entry.began = true; break;
        case 'F': entry.failed = true; break;
        default: return false;
        }
    }
    if (p == end || p == letters)
        return false;
    ++p;
    if (end - p != 16)
        return false;
    auto hash = std::from_chars(p, end, entry.hash, 16);
    return hash.ec == std::errc() && hash.ptr == end;
}

std::string EntryLine(std::size_t index, std::string_view letters, std::string_view recordText)
{
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%zu %.*s %016llx\n", index, static_cast<int>(letters.size()),
                                     letters.data(), static_cast<unsigned long long>(HashText(recordText)));
    return std::string(line, static_cast<std::size_t>(length));
}

// Applies the entries and collects (when `uncertain` is given) the records whose last attempt
// began and has no outcome: the process died, or the run was aborted, while it was in flight.
std::size_t ApplyEntries(std::string_view journal, CRecordList& records, std::vector<std::size_t>* uncertain = nullptr)
{
    std::set<std::size_t> open;
    const auto collect = [&] {
        if (uncertain)
            uncertain->assign(open.begin(), open.end());
    };
    collect();
    if (journal.substr(0, kHeaderLine.size()) != kHeaderLine)
        return 0;
    journal.remove_prefix(kHeaderLine.size());
    std::size_t applied = 0;
    for (;;) {
        const std::size_t end = journal.find('\n');
        if (end == std::string_view::npos)
            break;  // no line end: a write that was cut short
        Entry entry;
        if (ParseEntry(journal.substr(0, end), entry) && entry.index < records.GetCount() &&
            HashText(records.GetRecord(entry.index).text) == entry.hash) {
            if (entry.sent)
                records.SetSent(entry.index, 1);
            if (entry.deactivated)
                records.SetActive(entry.index, 0);
            if (entry.sent || entry.deactivated || entry.failed)
                open.erase(entry.index);
            else if (entry.began)
                open.insert(entry.index);
            ++applied;
        }
        journal.remove_prefix(end + 1);
    }
    // A record the journal itself later deactivated or marked sent is settled.
    for (auto it = open.begin(); it != open.end();)
        it = records.GetRecord(*it).active == 0 || records.GetRecord(*it).sent != 0 ? open.erase(it) : std::next(it);
    collect();
    return applied;
}

// The "B" lines of a journal whose attempt (same index and text) has no outcome after it, in
// their order; the record list is not needed to tell.
std::string OpenAttemptLines(std::string_view journal)
{
    if (journal.substr(0, kHeaderLine.size()) != kHeaderLine)
        return std::string();
    journal.remove_prefix(kHeaderLine.size());
    std::vector<std::pair<std::pair<std::size_t, std::uint64_t>, std::string_view>> open;
    for (std::size_t end; (end = journal.find('\n')) != std::string_view::npos; journal.remove_prefix(end + 1)) {
        const std::string_view line = journal.substr(0, end + 1);
        Entry entry;
        if (!ParseEntry(line.substr(0, end), entry))
            continue;
        const auto key = std::make_pair(entry.index, entry.hash);
        std::erase_if(open, [&key](const auto& item) { return item.first == key; });
        if (entry.began && !entry.sent && !entry.deactivated && !entry.failed)
            open.emplace_back(key, line);
    }
    std::string lines;
    for (const auto& item : open)
        lines.append(item.second);
    return lines;
}

// The journal that keeps only the uncertain records of `records` (a header alone when none).
std::string UncertainJournal(const CRecordList& records, const std::vector<std::size_t>& uncertain)
{
    std::string bytes(kHeaderLine);
    for (const std::size_t index : uncertain) {
        if (index < records.GetCount())
            bytes += EntryLine(index, "B", records.GetRecord(index).text);
    }
    return bytes;
}

// Opens the journal for reading under a lock of `lockMode`; -1 with errno ENOENT when there
// is none, EWOULDBLOCK when a run holds it.
int OpenLocked(const std::string& path, int lockMode)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, lockMode | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool ReadAll(int fd, std::string& bytes)
{
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

JournalStatus ReadJournal(const std::string& path, int lockMode, int& fd, std::string& bytes, std::string* error)
{
    fd = OpenLocked(path, lockMode);
    if (fd < 0) {
        if (errno == ENOENT)
            return JournalStatus::None;
        if (errno == EWOULDBLOCK) {
            if (error)
                *error = path + ": a mailing run is still writing it";
            return JournalStatus::Busy;
        }
        if (error)
            *error = SystemError(path);
        return JournalStatus::Error;
    }
    if (!ReadAll(fd, bytes)) {
        if (error)
            *error = SystemError(path);
        ::close(fd);
        fd = -1;
        return JournalStatus::Error;
    }
    return JournalStatus::Applied;
}

}  // namespace

std::string MarkJournalPath(const std::string& documentPath)
{
    // One journal per document file, whatever link or relative path named it.
    return CanonicalPath(documentPath) + ".marks";
}

CMarkJournal::~CMarkJournal()
{
    Close();
}

bool CMarkJournal::Open(const std::string& documentPath, std::string* error)
{
    Close();
    m_path = MarkJournalPath(documentPath);
    int fd = -1;
    // A run that ends removes (or replaces) its journal while it holds the lock; one opened
    // just before that is locked only once it has no name, and entries written there would be
    // lost: check the name after locking and open again.
    for (int round = 0; round < 20 && fd < 0; ++round) {
        fd = ::open(m_path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (error)
                *error = SystemError(m_path);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (error)
                *error = m_path + ": in use by another mailing run";
            ::close(fd);
            return false;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) != 0 || ::lstat(m_path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        if (error)
            *error = m_path + ": in use by another mailing run";
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_size == 0 && !WriteAll(fd, kHeaderLine))) {
        if (error)
            *error = SystemError(m_path);
        ::close(fd);
        return false;
    }
    m_created = info.st_size == 0;
    m_written = false;
    m_fd = fd;
    m_lastSync = std::chrono::steady_clock::now();
    return true;
}

bool CMarkJournal::Append(std::size_t index, std::string_view recordText, bool sent, bool deactivated)
{
    if (m_fd < 0 || (!sent && !deactivated))
        return m_fd >= 0;
    return AppendLine(EntryLine(index, sent ? (deactivated ? "SA" : "S") : "A", recordText));
}

bool CMarkJournal::AppendAttemptStart(std::size_t index, std::string_view recordText)
{
    return AppendLine(EntryLine(index, "B", recordText));
}

bool CMarkJournal::AppendAttemptFailed(std::size_t index, std::string_view recordText)
{
    return AppendLine(EntryLine(index, "F", recordText));
}

bool CMarkJournal::AppendLine(const std::string& line)
{
    if (m_fd < 0) {
        if (m_lastError.empty())
            m_lastError = m_path + ": not open";
        return false;
    }
    // One write with O_APPEND: the entry lands whole or, when the process dies inside it, as a
    // torn last line that folding ignores. A write cut short by a full disk leaves such a line
    // too; the journal is closed then, so nothing is appended after it.
    m_written = true;
    if (!WriteAll(m_fd, line)) {
        m_lastError = SystemError(m_path);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    if (std::chrono::steady_clock::now() - m_lastSync >= kSyncInterval)
        return Sync();
    return true;
}

bool CMarkJournal::Sync()
{
    if (m_fd < 0)
        return false;
    m_lastSync = std::chrono::steady_clock::now();
    if (!m_synced || ::fdatasync(m_fd) == 0)
        return true;
    m_lastError = SystemError(m_path);
    return false;
}

JournalStatus CMarkJournal::ApplyTo(CRecordList& records, std::size_t* applied, std::vector<std::size_t>* uncertain,
                                    std::string* error)
{
    if (uncertain)
        uncertain->clear();
    if (m_fd < 0) {
        if (error)
            *error = m_path + ": not open";
        return JournalStatus::Error;
    }
    std::string bytes;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || static_cast<unsigned long long>(info.st_size) > kMaxRegularFileBytes) {
        if (error)
            *error = info.st_size > 0 ? m_path + ": " + std::strerror(EFBIG) : SystemError(m_path);
        return JournalStatus::Error;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (error)
                *error = SystemError(m_path);
            return JournalStatus::Error;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    const std::size_t count = ApplyEntries(bytes, records, uncertain);
    if (applied)
        *applied = count;
    return count > 0 ? JournalStatus::Applied : JournalStatus::None;
}

bool CMarkJournal::Finish(const CRecordList& records, const std::vector<std::size_t>& uncertain, std::string* error)
{
    if (uncertain.empty())
        return RemoveAndClose(error);
    // Replaced by rename while still locked, so a reader sees the whole old journal or the new
    // one; the records that are sure are in the saved document by now.
    std::string reason;
    const bool written = WriteFileAtomically(m_path, UncertainJournal(records, uncertain), &reason, 0600);
    if (!written && error)
        *error = reason;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return written;
}

void CMarkJournal::Close()
{
    if (m_fd < 0)
        return;
    (void)Sync();
    ::close(m_fd);
    m_fd = -1;
}

void CMarkJournal::Discard()
{
    if (m_fd >= 0 && m_created && !m_written) {
        // Still locked: no other run has opened it meanwhile.
        (void)::unlink(m_path.c_str());
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    Close();
}

bool CMarkJournal::RemoveAndClose(std::string* error)
{
    if (m_path.empty())
        return true;
    // Unlinked while still locked, so no fold can start reading a journal that is going away.
    const bool removed = ::unlink(m_path.c_str()) == 0 || errno == ENOENT;
    if (!removed && error)
        *error = SystemError(m_path);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return removed;
}

JournalStatus ApplyMarkJournal(const std::string& documentPath, CRecordList& records, std::size_t* applied,
                               std::string* error, std::vector<std::size_t>* uncertain)
{
    if (uncertain)
        uncertain->clear();
    const std::string path = MarkJournalPath(documentPath);
    int fd = -1;
    std::string bytes;
    const JournalStatus status = ReadJournal(path, LOCK_SH, fd, bytes, error);
    if (fd >= 0)
        ::close(fd);
    if (status != JournalStatus::Applied)
        return status;
    const std::size_t count = ApplyEntries(bytes, records, uncertain);
    if (applied)
        *applied = count;
    return count > 0 ? JournalStatus::Applied : JournalStatus::None;
}

bool RemoveMarkJournal(const std::string& documentPath, std::string* error)
{
    const std::string path = MarkJournalPath(documentPath);
    int fd = -1;
    std::string bytes;
    const JournalStatus status = ReadJournal(path, LOCK_EX, fd, bytes, error);
    if (status == JournalStatus::None)
        return true;
    if (status != JournalStatus::Applied)
        return false;
    // Attempts without an outcome are no marks the document could hold: they stay.
    const std::string open = OpenAttemptLines(bytes);
    std::string reason;
    bool removed = false;
    if (!open.empty())
        removed = WriteFileAtomically(path, std::string(kHeaderLine) + open, &reason, 0600);
    else if (!(removed = ::unlink(path.c_str()) == 0 || errno == ENOENT))
        reason = SystemError(path);
    if (!removed && error)
        *error = reason;
    ::close(fd);
    return removed;
}

JournalStatus FoldMarkJournal(const std::string& documentPath, CDocumentData& document, std::string* error)
{
    const std::string path = MarkJournalPath(documentPath);
    int fd = -1;
    std::string bytes;
    const JournalStatus status = ReadJournal(path, LOCK_EX, fd, bytes, error);
    if (status != JournalStatus::Applied)
        return status;

    // The marks must land on the records the file holds; a freshly loaded document still keeps
    // them in the loaded sequence.
    if (!document.records.LoadedRecords().empty())
        document.records.TakeLoadedRecords();
    std::vector<std::size_t> uncertain;
    const std::size_t count = ApplyEntries(bytes, document.records, &uncertain);
    if (count > 0 && !SaveDocumentFile(documentPath, document, error)) {
        ::close(fd);
        return JournalStatus::Error;
    }
    // The document now holds every mark; an unreadable-entry-only journal goes too, as it
    // could never apply. Records that may have been mailed stay in it until a run settles them.
    std::string reason;
    bool removed = false;
    if (!uncertain.empty())
        removed = WriteFileAtomically(path, UncertainJournal(document.records, uncertain), &reason, 0600);
    else if (!(removed = ::unlink(path.c_str()) == 0 || errno == ENOENT))
        reason = SystemError(path);
    if (!removed && error)
        *error = reason;
    ::close(fd);
    if (!removed)
        return JournalStatus::Error;
    return count > 0 ? JournalStatus::Applied : JournalStatus::None;
}

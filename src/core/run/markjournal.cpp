#include "run/markjournal.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/documentfile.h"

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
};

// "<index> <S|A|SA> <16 hex digits>" without the line end.
bool ParseEntry(std::string_view line, Entry& entry)
{
    const char* p = line.data();
    const char* end = line.data() + line.size();
    auto index = std::from_chars(p, end, entry.index);
    if (index.ec != std::errc() || index.ptr == end || *index.ptr != ' ')
        return false;
    p = index.ptr + 1;
    entry.sent = entry.deactivated = false;
    while (p < end && (*p == 'S' || *p == 'A')) {
        (*p == 'S' ? entry.sent : entry.deactivated) = true;
        ++p;
    }
    if (p == end || *p != ' ' || (!entry.sent && !entry.deactivated))
        return false;
    ++p;
    if (end - p != 16)
        return false;
    auto hash = std::from_chars(p, end, entry.hash, 16);
    return hash.ec == std::errc() && hash.ptr == end;
}

std::size_t ApplyEntries(std::string_view journal, CRecordList& records)
{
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
            ++applied;
        }
        journal.remove_prefix(end + 1);
    }
    return applied;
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
    return documentPath + ".marks";
}

CMarkJournal::~CMarkJournal()
{
    Close();
}

bool CMarkJournal::Open(const std::string& documentPath, std::string* error)
{
    Close();
    m_path = MarkJournalPath(documentPath);
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_size == 0 && !WriteAll(fd, kHeaderLine))) {
        if (error)
            *error = SystemError(m_path);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_lastSync = std::chrono::steady_clock::now();
    return true;
}

bool CMarkJournal::Append(std::size_t index, std::string_view recordText, bool sent, bool deactivated)
{
    if (m_fd < 0 || (!sent && !deactivated))
        return m_fd >= 0;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%zu %s%s %016llx\n", index, sent ? "S" : "",
                                     deactivated ? "A" : "", static_cast<unsigned long long>(HashText(recordText)));
    // One write with O_APPEND: the entry lands whole or, when the process dies inside it, as a
    // torn last line that folding ignores.
    if (!WriteAll(m_fd, std::string_view(line, static_cast<std::size_t>(length)))) {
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
    return ::fdatasync(m_fd) == 0;
}

void CMarkJournal::Close()
{
    if (m_fd < 0)
        return;
    (void)Sync();
    ::close(m_fd);
    m_fd = -1;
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
                               std::string* error)
{
    const std::string path = MarkJournalPath(documentPath);
    int fd = -1;
    std::string bytes;
    const JournalStatus status = ReadJournal(path, LOCK_SH, fd, bytes, error);
    if (fd >= 0)
        ::close(fd);
    if (status != JournalStatus::Applied)
        return status;
    const std::size_t count = ApplyEntries(bytes, records);
    if (applied)
        *applied = count;
    return count > 0 ? JournalStatus::Applied : JournalStatus::None;
}

bool RemoveMarkJournal(const std::string& documentPath, std::string* error)
{
    const std::string path = MarkJournalPath(documentPath);
    const int fd = OpenLocked(path, LOCK_EX);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        if (error)
            *error = errno == EWOULDBLOCK ? path + ": a mailing run is still writing it" : SystemError(path);
        return false;
    }
    const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    if (!removed && error)
        *error = SystemError(path);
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
    const std::size_t count = ApplyEntries(bytes, document.records);
    if (count > 0 && !SaveDocumentFile(documentPath, document, error)) {
        ::close(fd);
        return JournalStatus::Error;
    }
    // The document now holds every mark; an unreadable-entry-only journal goes too, as it
    // could never apply.
    const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    if (!removed && error)
        *error = SystemError(path);
    ::close(fd);
    if (!removed)
        return JournalStatus::Error;
    return count > 0 ? JournalStatus::Applied : JournalStatus::None;
}

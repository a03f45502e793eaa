#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A mailing run's hold on its document: an flock(2) on the document file itself, so two runs of
// one document exclude each other however they name it (a symbolic link, a hard link, a
// relative path). The lock is taken without waiting: a second run is refused rather than left
// to send from marks that the first run is about to change. The kernel drops the lock when the
// holder dies, however it dies.
//
// Claim the document before reading it or its marks journal, so that what the run reads is what
// the last run that held it left.
class CDocumentClaim {
public:
    CDocumentClaim() = default;
    ~CDocumentClaim();
    CDocumentClaim(const CDocumentClaim&) = delete;
    CDocumentClaim& operator=(const CDocumentClaim&) = delete;

    // Locks the regular file at `path` (links followed). Checks after locking that `path` still
    // names the locked file, since a run ending at that moment replaces it by rename; retries on
    // the new file then. False with "<path>: <reason>" in `*error`: it cannot be opened, is not a
    // regular file ("not a regular file"), or another run holds it ("in use by another mailing
    // run").
    [[nodiscard]] bool Claim(const std::string& path, std::string* error = nullptr);

    bool IsHeld() const { return m_fd >= 0; }
    // After a failed Claim: true when it failed because another run holds the document.
    bool HeldElsewhere() const { return m_heldElsewhere; }
    void Release();

private:
    int m_fd = -1;
    bool m_heldElsewhere = false;
};

// Which file a path names and its state. Two stamps of one path differ when the file was
// replaced (a save by rename) or written in between.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (links followed); nothing when it cannot be looked at.
std::optional<FileStamp> StampFile(const std::string& path);

// The canonical name of an existing file (links and "." / ".." resolved); `path` itself when it
// cannot be resolved (it does not exist yet, say).
std::string CanonicalPath(const std::string& path);

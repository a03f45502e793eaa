/*
 * Guards a document with a file lock and identifies files for comparison. A claim opens the file,
 * checks its type, locks it and then compares the locked file with what the path names now. The
 * descriptor is kept only when all of that succeeds, and it carries the lock until Release.
 */
#include "run/documentclaim.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CDocumentClaim::~CDocumentClaim()
{
    Release();
}

void CDocumentClaim::Release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

bool CDocumentClaim::Claim(const std::string& path, std::string* error)
{
    // An flock belongs to one open of the file, so a lock still held here would make this object
    // refuse its own new claim on the same document.
    Release();
    m_heldElsewhere = false;
    const auto fail = [&](const std::string& reason) {
        if (error)
            *error = path + ": " + reason;
        return false;
    };
    // A handful of rounds: each one that fails the check saw a run end, and runs do not end
    // that often.
    for (int round = 0; round < 20; ++round) {
        // O_NONBLOCK: a FIFO at the path must be refused, not waited on.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return fail(std::strerror(errno));
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            const int reason = errno;
            const bool isRegular = S_ISREG(held.st_mode);
            ::close(fd);
            // The zeroed st_mode tells the two failures apart: it stays 0 when fstat failed and
            // errno has the reason, while after a successful fstat errno means nothing.
            return fail(held.st_mode == 0 || isRegular ? std::strerror(reason) : "not a regular file");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            ::close(fd);
            m_heldElsewhere = reason == EWOULDBLOCK;
            return fail(reason == EWOULDBLOCK ? "in use by another mailing run" : std::strerror(reason));
        }
        struct stat named {};
        // A failed stat counts as a mismatch too; if the name is gone, the next round's open
        // reports it.
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
    m_heldElsewhere = true;
    return fail("in use by another mailing run");
}

std::string CanonicalPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}

std::optional<FileStamp> StampFile(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

#include "run/maillock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);

// The lock folders are sticky and world-writable, where fs.protected_regular refuses O_CREAT on
// another user's file: so open an existing file first and create only when it is missing.
// O_NOFOLLOW keeps a planted symbolic link from redirecting the open.
int OpenLockFile(const std::string& path, std::string* error)
{
    for (int round = 0; round < 4; ++round) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::fchmod(fd, 0644);  // the umask must not keep other users from opening it
            else if (errno == EEXIST)
                continue;  // another process created it in between: open that one
        }
        if (fd < 0) {
            if (error)
                *error = path + ": " + std::strerror(errno);
            return -1;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            if (error)
                *error = path + ": not a regular file";
            return -1;
        }
        return fd;
    }
    if (error)
        *error = path + ": cannot be opened";
    return -1;
}

bool IsWritableFolder(const char* path)
{
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) && ::access(path, W_OK) == 0;
}

}  // namespace

std::string DefaultMailLockPath()
{
    const char* overridePath = std::getenv("QUILLERY_LOCK_FILE");
    if (overridePath && *overridePath)
        return overridePath;
    if (IsWritableFolder("/run/lock"))
        return "/run/lock/quillery-mail.lock";
    return "/tmp/quillery-mail.lock";
}

CMailLock::~CMailLock()
{
    Release();
}

CMailLock::CMailLock(CMailLock&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

CMailLock& CMailLock::operator=(CMailLock&& other) noexcept
{
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void CMailLock::Release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

MailLockResult CMailLock::Acquire(int timeoutMs, const std::function<bool()>& abortRequested,
                                  const std::string& path, std::string* error)
{
    Release();
    const std::string lockPath = path.empty() ? DefaultMailLockPath() : path;
    const int fd = OpenLockFile(lockPath, error);
    if (fd < 0)
        return MailLockResult::Error;

    // flock has no timed form; a blocking flock could not be interrupted by an abort, so the
    // wait is a series of non-blocking tries.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return MailLockResult::Acquired;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            if (error)
                *error = lockPath + ": " + std::strerror(errno);
            ::close(fd);
            return MailLockResult::Error;
        }
        if (abortRequested && abortRequested()) {
            ::close(fd);
            if (error)
                *error = "aborted while waiting for the mail lock";
            return MailLockResult::Aborted;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ::close(fd);
            if (error)
                *error = lockPath + ": held by another mailing";
            return MailLockResult::TimedOut;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPollStep, deadline - now));
    }
}

MailLockResult AcquireMailLock(CMailLock& lock, int timeoutMs, const std::function<bool()>& abortRequested,
                               std::string* error)
{
    return lock.Acquire(timeoutMs, abortRequested, std::string(), error);
}

bool TryMailLockFree(const std::string& path)
{
    CMailLock probe;
    return probe.Acquire(0, {}, path) == MailLockResult::Acquired;
}

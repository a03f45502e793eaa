#pragma once

#include <functional>
#include <string>

// The machine-wide mail lock: at most one mailing runs at a time on this machine, across
// documents, front ends and users. It is an flock(2) on a lock file, so the kernel releases it
// when its holder dies, however it dies, and two holders inside one process exclude each other.
//
// The lock file is $QUILLERY_LOCK_FILE when set and not empty; else
// /run/lock/quillery-mail.lock when /run/lock is a writable folder; else /tmp/quillery-mail.lock.
// It is created with mode 0644 when missing and never removed.
std::string DefaultMailLockPath();

enum class MailLockResult {
    Acquired,
    TimedOut,  // another holder kept the lock for the whole time-out
    Aborted,   // the abort predicate turned true while waiting
    Error,     // the lock file cannot be opened or created (or is not a regular file)
};

// Holds the lock while it lives (or until Release). Move-only.
class CMailLock {
public:
    CMailLock() = default;
    ~CMailLock();
    CMailLock(CMailLock&& other) noexcept;
    CMailLock& operator=(CMailLock&& other) noexcept;
    CMailLock(const CMailLock&) = delete;
    CMailLock& operator=(const CMailLock&) = delete;

    bool IsHeld() const { return m_fd >= 0; }
    // Gives the lock up; does nothing when it is not held.
    void Release();

    // Waits for the lock at `path` (DefaultMailLockPath() when empty) for at most `timeoutMs`
    // milliseconds (0 or less: a single try), polling `abortRequested` (may be empty) between
    // tries about every 10 ms. A lock already held by this object is released first.
    // On anything but Acquired, `*error` (when given) says why.
    [[nodiscard]] MailLockResult Acquire(int timeoutMs, const std::function<bool()>& abortRequested,
                                         const std::string& path = std::string(),
                                         std::string* error = nullptr);

private:
    int m_fd = -1;
};

// Acquire on `lock` at DefaultMailLockPath().
[[nodiscard]] MailLockResult AcquireMailLock(CMailLock& lock, int timeoutMs,
                                             const std::function<bool()>& abortRequested,
                                             std::string* error = nullptr);

// True when the lock could be taken at once (it is then released again): the enable rule of the
// Send command. False while anyone holds it, or when the lock file cannot be opened.
[[nodiscard]] bool TryMailLockFree(const std::string& path = std::string());

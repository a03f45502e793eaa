/*
 * Checks the lock that lets one holder at a time send mail, within a process and between
 * processes. Each test makes a CRunTestFolder first, because the default lock path then points
 * into that folder. AcquireMailLock is driven to each of its results: acquired, timed out, aborted
 * and error.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run/maillock.h"
#include "testenvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(MailLock, PathComesFromTheEnvironmentFirst)
{
    CRunTestFolder folder;
    EXPECT_EQ(DefaultMailLockPath(), folder.LockPath());
    unsetenv("QUILLERY_LOCK_FILE");
    const std::string fallback = DefaultMailLockPath();
    EXPECT_TRUE(fallback == "/run/lock/quillery-mail.lock" || fallback == "/tmp/quillery-mail.lock") << fallback;
}

TEST(MailLock, TwoHoldersInOneProcessExcludeEachOther)
{
    CRunTestFolder folder;
    CMailLock first;
    // A wait of 0 milliseconds still takes a lock that is free.
    ASSERT_EQ(AcquireMailLock(first, 0, {}), MailLockResult::Acquired);
    struct stat info {};
    ASSERT_EQ(stat(folder.LockPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_FALSE(TryMailLockFree());

    CMailLock second;
    const auto start = Clock::now();
    EXPECT_EQ(AcquireMailLock(second, 150, {}), MailLockResult::TimedOut);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_FALSE(second.IsHeld());

    first.Release();
    // The probe must not keep the lock itself, or the acquire with no wait on the next line would
    // fail.
    EXPECT_TRUE(TryMailLockFree());
    EXPECT_EQ(AcquireMailLock(second, 0, {}), MailLockResult::Acquired);
}

TEST(MailLock, WaitEndsWhenTheHolderReleasesOrTheCallerAborts)
{
    CRunTestFolder folder;
    CMailLock holder;
    ASSERT_EQ(AcquireMailLock(holder, 0, {}), MailLockResult::Acquired);
    std::thread releaser([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.Release();
    });
    CMailLock waiter;
    EXPECT_EQ(AcquireMailLock(waiter, 5000, {}), MailLockResult::Acquired);
    releaser.join();

    std::atomic<bool> abort{false};
    std::thread aborter([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        abort = true;
    });
    // The waiter still holds the lock, so this call can end only by the abort or after 10 seconds.
    // Finishing in under 5 shows that the abort callback is consulted during the wait.
    CMailLock third;
    const auto start = Clock::now();
    EXPECT_EQ(AcquireMailLock(third, 10000, [&abort] { return abort.load(); }), MailLockResult::Aborted);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    aborter.join();
}

TEST(MailLock, ReleasedWhenTheHoldingProcessIsKilled)
{
    CRunTestFolder folder;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through the pipe once it holds the lock, then sleeps in pause. SIGKILL
    // runs no destructors, so the release has to come from the system when the process ends.
    if (child == 0) {
        CMailLock lock;
        if (AcquireMailLock(lock, 0, {}) == MailLockResult::Acquired)
            (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    // Blocks until the child has the lock; without this the check below could run too early and
    // find the lock free.
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_FALSE(TryMailLockFree());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    CMailLock after;
    EXPECT_EQ(AcquireMailLock(after, 2000, {}), MailLockResult::Acquired);
}

TEST(MailLock, RefusesALinkOrAFolderAsLockFile)
{
    CRunTestFolder folder;
    // The target is never created, so the link dangles and an open that followed it could create
    // the file.
    const std::string target = folder.File("target");
    ASSERT_EQ(symlink(target.c_str(), folder.LockPath().c_str()), 0);
    CMailLock lock;
    std::string error;
    EXPECT_EQ(AcquireMailLock(lock, 0, {}, &error), MailLockResult::Error);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(access(target.c_str(), F_OK), 0);  // the link did not make it create the target
    // A lock file that cannot be used counts as not free, although nobody holds it.
    EXPECT_FALSE(TryMailLockFree());

    EXPECT_EQ(lock.Acquire(0, {}, folder.Path()), MailLockResult::Error);
}

}  // namespace

/*
 * Runs helper processes for tests and handles the temporary folders and files they share. A
 * server's stdout goes into a pipe that is read only until its first line gives the port, and the
 * read end is then closed. Server and one-shot runs share the same spawning and the same polled
 * wait, which also reaps the child. A positive stored pid means a child still to be reaped, so
 * stopping or a successful wait resets it to -1.
 */
#include "serverprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Returns the child's pid, or -1 on failure. argv must not be empty, and argv[0] is not looked up
// in PATH. A negative stdoutFd leaves the child on this process's stdout.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, stdoutFd);
    }
    pid_t pid = -1;
    const int result = posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// Reaps pid if it ends within timeoutMs; stores its wait status.
bool WaitPid(pid_t pid, int timeoutMs, int* status) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t done = ::waitpid(pid, status, WNOHANG);
        if (done == pid) return true;
        // ECHILD ends the wait too; *status is then left unwritten, so callers set it beforehand.
        if (done < 0 && errno != EINTR) return true;  // already reaped
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

CServerProcess::~CServerProcess() { Stop(); }

bool CServerProcess::Start(const std::vector<std::string>& argv, int timeoutMs, std::string* error) {
    int pipeFds[2];
    // Close-on-exec keeps the read end out of the child; the copy made by dup2 does not inherit
    // the flag, so its stdout stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (error) *error = "pipe failed";
        return false;
    }
    // The parent must close its own write end after this, or a child that dies early would give no
    // end of file and the loop below would wait out the whole timeout.
    m_pid = Spawn(argv, pipeFds[1]);
    ::close(pipeFds[1]);
    if (m_pid < 0) {
        ::close(pipeFds[0]);
        if (error) *error = "cannot start " + argv[0];
        return false;
    }
    std::string line;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The line may come in pieces, so they are gathered until a newline; each poll gets only the
    // time left, which bounds the total wait.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{pipeFds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) break;
        char buffer[64];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    // atoi stops at the newline, so "8025\n" gives 8025; empty or non-numeric output gives 0 and
    // counts as failure.
    m_port = std::atoi(line.c_str());
    if (m_port <= 0) {
        Stop();
        if (error) *error = "no port from " + argv.back();
        return false;
    }
    return true;
}

void CServerProcess::Stop() {
    // kill() with 0 or -1 would signal a whole group or every process it may reach.
    if (m_pid <= 0) return;
    int status = 0;
    ::kill(m_pid, SIGTERM);
    if (!WaitPid(m_pid, 2000, &status)) {
        ::kill(m_pid, SIGKILL);
        (void)WaitPid(m_pid, 2000, &status);
    }
    m_pid = -1;
}

bool CServerProcess::WaitForExit(int timeoutMs) {
    if (m_pid <= 0) return true;
    int status = 0;
    if (!WaitPid(m_pid, timeoutMs, &status)) return false;
    m_pid = -1;
    return true;
}

int RunProcess(const std::vector<std::string>& argv, int timeoutMs) {
    const pid_t pid = Spawn(argv, -1);
    if (pid < 0) return -1;
    int status = 0;
    if (!WaitPid(pid, timeoutMs, &status)) {
        ::kill(pid, SIGKILL);
        (void)WaitPid(pid, 2000, &status);
        return -1;
    }
    // Exit code 3 gives 3; death by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CTempFolder::CTempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillery-test-XXXXXX";
    // mkdtemp fills in the X's in place; on failure m_path stays empty and the destructor removes
    // nothing.
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
}

CTempFolder::~CTempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

std::string CTempFolder::File(const std::string& name) const { return m_path + "/" + name; }

bool WaitForFile(const std::string& path, int timeoutMs, int pollMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::access(path.c_str(), F_OK) != 0) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings errors from buffered writes into the result.
    return static_cast<bool>(stream.flush());
}

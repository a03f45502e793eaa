/*
 * Starts a program with fork and execv, catches its output in files and polls for its end until a
 * deadline. RunCliAt does all of this in one call and removes its files afterwards. StartCli and
 * WaitCli split the work for tests that act while the program runs; the PID then has to go to
 * WaitCli, or the child is not reaped. Because files take the output, a child that writes a lot
 * does not block waiting for a reader.
 */
#include "clirunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workingFolder,
                   const std::string& outPath, const std::string& errPath)
{
    // Everything that allocates is done before the fork, so the child makes only system calls
    // until execv. That matters when the test process has other threads, since one of them could
    // hold the heap lock at the fork.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of argv, so argv must not change after this loop.
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The output files are opened before chdir, so relative paths to them count from the
        // test's folder, while a relative program path is resolved in workingFolder.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        // A child that cannot be set up or executed ends with 127, which WaitCli returns as an
        // exit code. _exit keeps it from running the test process's exit handlers and flushing its
        // copied buffers.
        if (out < 0 || err < 0 || in < 0 || ::chdir(workingFolder.c_str()) != 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

pid_t StartCli(const std::vector<std::string>& args, const std::string& workingFolder, const std::string& outPath,
               const std::string& errPath)
{
    return StartProgram(QUILLERY_CLI_PATH, args, workingFolder, outPath, errPath);
}

int WaitCli(pid_t pid, int timeoutMs)
{
    if (pid < 0)
        return -1;
    // The steady clock keeps the timeout right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child runs. Asking before looking at the deadline means that
        // a child which has just ended still gives its exit code, even with a timeout of 0.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR)
            return -1;
        // After SIGKILL the blocking waitpid collects the child, which would otherwise stay a
        // zombie.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

CliResult RunCli(const std::vector<std::string>& args, const std::string& workingFolder, int timeoutMs)
{
    return RunCliAt(QUILLERY_CLI_PATH, args, workingFolder, timeoutMs);
}

CliResult RunCliAt(const std::string& program, const std::vector<std::string>& args, const std::string& workingFolder,
                   int timeoutMs)
{
    // mkstemp creates the files to reserve unique names; its descriptors are closed at once
    // because the child opens the files again by name.
    char outPath[] = "/tmp/quillery-cli-out-XXXXXX";
    char errPath[] = "/tmp/quillery-cli-err-XXXXXX";
    ::close(::mkstemp(outPath));
    ::close(::mkstemp(errPath));
    CliResult result;
    // The files are read only after the wait, when the child has ended. Output written before a
    // timeout is therefore kept too.
    result.exitCode = WaitCli(StartProgram(program, args, workingFolder, outPath, errPath), timeoutMs);
    result.out = ReadFileBytes(outPath);
    result.err = ReadFileBytes(errPath);
    ::unlink(outPath);
    ::unlink(errPath);
    return result;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement, so a program started
    // next finds the bytes in the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Runs the quillery-cli under test (QUILLERY_CLI_PATH) in `workingFolder` with the test
// process's environment, its stdout and stderr caught in files.
struct CliResult {
    int exitCode = -1;  // -1: did not start, was killed or timed out
    std::string out;
    std::string err;
};

CliResult RunCli(const std::vector<std::string>& args, const std::string& workingFolder, int timeoutMs = 60000);
// The same with another copy of the program.
CliResult RunCliAt(const std::string& program, const std::vector<std::string>& args, const std::string& workingFolder,
                   int timeoutMs = 60000);

// Starts it without waiting; output goes to the two files. Returns the PID, or -1.
pid_t StartCli(const std::vector<std::string>& args, const std::string& workingFolder, const std::string& outPath,
               const std::string& errPath);

// Waits at most timeoutMs for the child; its exit code, or -1 (then it was SIGKILLed and reaped).
int WaitCli(pid_t pid, int timeoutMs);

// The whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

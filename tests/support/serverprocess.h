#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A test server run as a child process: started from an argument list (no shell), its port read
// from the first line of its stdout, stopped by its PID.
class CServerProcess {
public:
    CServerProcess() = default;
    ~CServerProcess();  // Stop()
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    // Starts argv[0] (a full path) with argv and waits at most timeoutMs for the port line.
    // Returns false, with a reason in *error when given, if it could not start or print a port.
    [[nodiscard]] bool Start(const std::vector<std::string>& argv, int timeoutMs = 10000,
                             std::string* error = nullptr);

    // SIGTERM, then SIGKILL if the child has not ended within two seconds; reaps it.
    void Stop();

    // Waits at most timeoutMs for the child to end by itself; true when it did.
    [[nodiscard]] bool WaitForExit(int timeoutMs);

    [[nodiscard]] int Port() const { return m_port; }
    [[nodiscard]] pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// Runs argv to its end (at most timeoutMs, then SIGKILL) and returns its exit code, or -1 when it
// did not start, was killed or timed out. Its output goes to this process's stdout and stderr.
[[nodiscard]] int RunProcess(const std::vector<std::string>& argv, int timeoutMs = 30000);

// A new empty folder under TMPDIR (or /tmp), removed with its contents by the destructor.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_path; }
    // Path() + "/" + name
    [[nodiscard]] std::string File(const std::string& name) const;

private:
    std::string m_path;
};

// Waits at most timeoutMs for path to exist, looking every pollMs; true when it does.
[[nodiscard]] bool WaitForFile(const std::string& path, int timeoutMs, int pollMs = 10);

// The whole file as bytes; empty when it cannot be read.
[[nodiscard]] std::string ReadWholeFile(const std::string& path);

// Writes bytes to path, replacing it; true on success.
[[nodiscard]] bool WriteWholeFile(const std::string& path, const std::string& bytes);

#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "run/sendhost.h"

// The run log: one line per record a run took or held back, appended to a text file and
// written with one write(2) each, so a line is on disk (in the system's cache) as soon as the
// record's outcome is known, even if the process dies right after. Fields are separated by
// TABs:
//   time (local, "YYYY-MM-DD HH:MM:SS +hhmm"), record number (from 1), address, outcome
//   ("sent", "failed", "aborted", "skipped"), attempts, the last server reply or the reason
// TABs, CRs and LFs inside a field become blanks.

// Where the log named `name` goes: an absolute name as it is, a relative one inside the folder
// of `documentPath` (the current folder when the path names none). Empty for an empty name.
[[nodiscard]] std::string ResolveRunLogPath(const std::string& name, const std::string& documentPath);

// "sent", "failed" or "aborted".
[[nodiscard]] const char* RunLogOutcomeWord(RecordOutcome::Kind kind);

// The line without its LF.
[[nodiscard]] std::string FormatRunLogLine(std::time_t when, std::size_t recordNumber, const std::string& address,
                                           const std::string& outcome, int attempts, const std::string& reply);

class CRunLog {
public:
    CRunLog() = default;
    ~CRunLog();
    CRunLog(const CRunLog&) = delete;
    CRunLog& operator=(const CRunLog&) = delete;

    // Opens `path` for appending, creating it (mode 0644) when missing. False with the reason
    // in *error (when given).
    [[nodiscard]] bool Open(const std::string& path, std::string* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    // Appends one line (FormatRunLogLine + LF). False when the write failed.
    [[nodiscard]] bool Write(std::time_t when, std::size_t recordNumber, const std::string& address,
                             const std::string& outcome, int attempts, const std::string& reply);

    void Close();

private:
    int m_fd = -1;
    std::string m_path;
};

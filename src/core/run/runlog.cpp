#include "run/runlog.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string Field(std::string text)
{
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

}  // namespace

std::string ResolveRunLogPath(const std::string& name, const std::string& documentPath)
{
    if (name.empty() || name.front() == '/')
        return name;
    const std::size_t slash = documentPath.rfind('/');
    if (slash == std::string::npos)
        return name;
    return documentPath.substr(0, slash + 1) + name;
}

const char* RunLogOutcomeWord(RecordOutcome::Kind kind)
{
    switch (kind) {
    case RecordOutcome::Kind::Sent:
        return "sent";
    case RecordOutcome::Kind::Failed:
        return "failed";
    case RecordOutcome::Kind::Aborted:
        return "aborted";
    }
    return "failed";
}

std::string FormatRunLogLine(std::time_t when, std::size_t recordNumber, const std::string& address,
                             const std::string& outcome, int attempts, const std::string& reply)
{
    std::tm local {};
    localtime_r(&when, &local);
    char time[64];
    if (std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S %z", &local) == 0)
        time[0] = '\0';
    return std::string(time) + '\t' + std::to_string(recordNumber) + '\t' + Field(address) + '\t' + Field(outcome) +
           '\t' + std::to_string(attempts) + '\t' + Field(reply);
}

CRunLog::~CRunLog()
{
    Close();
}

bool CRunLog::Open(const std::string& path, std::string* error)
{
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

bool CRunLog::Write(std::time_t when, std::size_t recordNumber, const std::string& address, const std::string& outcome,
                    int attempts, const std::string& reply)
{
    if (m_fd < 0)
        return false;
    const std::string line = FormatRunLogLine(when, recordNumber, address, outcome, attempts, reply) + '\n';
    // O_APPEND puts the whole line at the end in one write, so two runs logging to the same
    // file never interleave inside a line.
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void CRunLog::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

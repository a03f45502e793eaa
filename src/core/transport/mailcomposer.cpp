#include "transport/mailcomposer.h"

#include "transport/base64.h"
#include "transport/dateline.h"
#include "transport/transporthost.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char kMultipartPreamble[] =
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"----=_NextPart_000_01BC4F39.FACCFEC0\"\r\n"
    "Content-Transfer-Encoding: 7bit\r\n"
    "\r\n"
    "This is a multi-part message in MIME format.\r\n"
    "\r\n"
    "------=_NextPart_000_01BC4F39.FACCFEC0\r\n"
    "Content-Type: text/plain; charset=ISO-8859-1\r\n"
    "Content-Transfer-Encoding: 7bit\r\n"
    "\r\n";
constexpr const char kPartDelimiter[] = "\r\n------=_NextPart_000_01BC4F39.FACCFEC0\r\n";
constexpr const char kClosingDelimiter[] = "\r\n------=_NextPart_000_01BC4F39.FACCFEC0--";

// Read in steps of this size once the file has grown beyond the size fstat gave.
constexpr std::size_t kGrowthStep = 64 * 1024;

// A value with a line break would end its header line early and start another one of the
// sender's choosing (a "Bcc:", a second "From:"), so breaks become blanks.
std::string HeaderValue(std::string value) {
    std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return value;
}

}  // namespace

// Reads a whole regular file into m_file. Anything else (a FIFO, a device, a folder) is refused:
// it could block the send for ever or never end.
bool CMailComposer::ReadAttachment(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // One byte more than the file holds sees the end in the first read.
    const std::size_t wanted = static_cast<std::size_t>(info.st_size) + 1;
    if (m_file.size() < wanted) m_file.resize(wanted);
    std::size_t used = 0;
    for (;;) {
        if (used == m_file.size()) m_file.resize(used + kGrowthStep);  // the file grew since fstat
        const ssize_t got = ::read(fd, m_file.data() + used, m_file.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // end of file, or an error that ends the data here
        used += static_cast<std::size_t>(got);
        // All that fstat promised has come and the read stopped short of the buffer's end: that
        // is the end, so the usual case needs no second read. A file system that reads short
        // elsewhere still gets read on.
        if (used == static_cast<std::size_t>(info.st_size) && used < m_file.size()) break;
    }
    ::close(fd);
    m_fileLength = used;
    return true;
}

const std::string& CMailComposer::Compose(const std::string& sender, const std::string& recipients,
                                          const std::string& subject, const std::string& body,
                                          const MailAttachments& attachments, std::time_t when,
                                          CTransportHost* host) {
    std::string& message = m_message;
    message.clear();  // keeps the capacity of the last mail
    message += FormatDateLine(when);
    const std::string from = HeaderValue(sender);
    message += "From: " + from + "\r\n";
    message += "Sender: " + from + "\r\n";
    if (!subject.empty()) message += "Subject: " + HeaderValue(subject) + "\r\n";
    message += "To: " + HeaderValue(recipients) + "\r\n";
    message += "X-Mailer: <Quillery, version 1.0>\r\n";

    if (attachments.empty()) {
        message += "\r\n";
        message += body;
        return message;
    }

    message += kMultipartPreamble;
    message += body;
    for (const auto& [description, path] : attachments) {
        if (!ReadAttachment(path)) {
            if (host) host->ShowTransportNotice("Cannot open: " + path + "\nFile will be skipped!");
            continue;
        }
        const std::string baseName = HeaderValue(AttachmentBaseName(path));
        message.reserve(message.size() + m_fileLength / 57 * 78 + 512 + description.size() + baseName.size());
        message += kPartDelimiter;
        message += "Content-Type: application/octet-stream; name=\"" + baseName + "\"\r\n";
        message += "Content-Transfer-Encoding: base64\r\n";
        message += "Content-Description: " + HeaderValue(description) + "\r\n";
        message += "Content-Disposition: attachment; filename=\"" + baseName + "\"\r\n\r\n";
        AppendBase64Lines(std::string_view(m_file.data(), m_fileLength), &message);
    }
    message += kClosingDelimiter;
    return message;
}

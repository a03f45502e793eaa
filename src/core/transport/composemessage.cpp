#include "transport/composemessage.h"

#include "transport/base64.h"
#include "transport/dateline.h"
#include "transport/transporthost.h"

#include <algorithm>
#include <cerrno>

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

// A value with a line break would end its header line early and start another one of the
// sender's choosing (a "Bcc:", a second "From:"), so breaks become blanks.
std::string HeaderValue(std::string value) {
    std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return value;
}

// Reads a whole regular file. Anything else (a FIFO, a device, a folder) is refused: it could
// block the send for ever or never end.
bool ReadAttachment(const std::string& path, std::string* contents) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    contents->clear();
    std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;  // +1 sees the end in one read
    for (;;) {
        const std::size_t used = contents->size();
        contents->resize(used + capacity);
        const ssize_t got = ::read(fd, contents->data() + used, capacity);
        if (got < 0 && errno == EINTR) {
            contents->resize(used);
            continue;
        }
        contents->resize(used + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got <= 0) break;  // end of file, or an error that ends the data here
        capacity = 64 * 1024;  // the file grew since fstat
    }
    ::close(fd);
    return true;
}

}  // namespace

std::string AttachmentBaseName(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    if (slash != std::string::npos) return path.substr(slash + 1);
    const auto colon = path.find(':');
    if (colon != std::string::npos) return path.substr(colon + 1);
    return path;
}

std::string ComposeMessage(const std::string& sender, const std::string& recipients, const std::string& subject,
                           const std::string& body, const MailAttachments& attachments, std::time_t when,
                           CTransportHost* host) {
    std::string message = FormatDateLine(when);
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
    std::string contents;
    for (const auto& [description, path] : attachments) {
        if (!ReadAttachment(path, &contents)) {
            if (host) host->ShowTransportNotice("Cannot open: " + path + "\nFile will be skipped!");
            continue;
        }
        const std::string baseName = HeaderValue(AttachmentBaseName(path));
        message.reserve(message.size() + contents.size() / 57 * 78 + 512 + description.size() + baseName.size());
        message += kPartDelimiter;
        message += "Content-Type: application/octet-stream; name=\"" + baseName + "\"\r\n";
        message += "Content-Transfer-Encoding: base64\r\n";
        message += "Content-Description: " + HeaderValue(description) + "\r\n";
        message += "Content-Disposition: attachment; filename=\"" + baseName + "\"\r\n\r\n";
        AppendBase64Lines(contents, &message);
    }
    message += kClosingDelimiter;
    return message;
}

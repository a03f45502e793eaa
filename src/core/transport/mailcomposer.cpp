#include "transport/mailcomposer.h"

#include "text/utf8.h"
#include "transport/base64.h"
#include "transport/dateline.h"
#include "transport/transporthost.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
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

// The base64 lines kept from one mail for the next stay below this in all; larger attachments
// are read and encoded for every mail.
constexpr std::size_t kKeptPartsLimit = 8 * 1024 * 1024;

std::chrono::nanoseconds ToDuration(const timespec& stamp) {
    return std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
}

bool SameStamp(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

const timespec& Newer(const timespec& a, const timespec& b) { return ToDuration(a) < ToDuration(b) ? b : a; }

// This form declares ISO-8859-1 (or nothing), so the text goes out in it; what it cannot hold
// becomes "?".
void AppendLatin1(const std::string& text, std::string& out) {
    if (IsAscii(text))
        out += text;
    else
        out += Utf8ToLatin1(text);
}

// A value with a line break would end its header line early and start another one of the
// sender's choosing (a "Bcc:", a second "From:"), so breaks become blanks.
void AppendHeaderValue(const std::string& text, std::string& out) {
    const std::size_t start = out.size();
    AppendLatin1(text, out);
    std::replace_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                    [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

std::string HeaderValue(const std::string& text) {
    std::string value;
    AppendHeaderValue(text, value);
    return value;
}

// "Name: value" and CR LF, built in the mail itself.
void AppendHeaderLine(std::string& message, std::string_view name, const std::string& value) {
    message += name;
    AppendHeaderValue(value, message);
    message += "\r\n";
}

}  // namespace

// Reads the open regular file into m_file: the size fstat gave, and on past it should the file
// have grown since.
void CMailComposer::ReadFile(int fd, const struct stat& info) {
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
    m_fileLength = used;
}

bool CMailComposer::FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           SameStamp(modified, other.modified) && SameStamp(changed, other.changed);
}

CMailComposer::FileIdentity CMailComposer::Identity(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

CMailComposer::EncodedPart* CMailComposer::FindPart(const std::string& path) {
    for (const std::unique_ptr<EncodedPart>& part : m_parts) {
        if (part->path == path) return part.get();
    }
    return nullptr;
}

// Only the parts of the mail just composed stay: the next mail of a run nearly always names
// the same files, and the memory held stays that of one mail.
void CMailComposer::DropUnusedParts() {
    m_parts.erase(std::remove_if(m_parts.begin(), m_parts.end(),
                                 [](const std::unique_ptr<EncodedPart>& part) { return !part->used; }),
                  m_parts.end());
}

// Appends the part's base64 lines for the file at path to m_message. Anything but a regular
// file (a FIFO, a device, a folder) is refused: it could block the send for ever or never end.
// The file is opened and checked every time, so a file that went away or became unreadable is
// skipped however recently its lines were kept.
// Kept lines: copied into m_message, or with byReference only noted where they belong.
void CMailComposer::AppendLines(const std::string& lines, bool byReference) {
    if (!byReference) {
        m_message += lines;
        return;
    }
    m_references.push_back({m_message.size(), lines});
    m_referencedSize += lines.size();
}

bool CMailComposer::AppendAttachment(const std::string& path, bool byReference) {
    EncodedPart* part = FindPart(path);
    // Kept lines stand while the file keeps its identity: one stat, no open. A file made
    // unreadable has a new change time, so it is opened below, and refused there.
    struct stat info {};
    if (part && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && part->identity == Identity(info)) {
        part->used = true;
        AppendLines(part->lines, byReference);
        return true;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const FileIdentity identity = Identity(info);

    // Taken before the read: a change after this moment gets a later time stamp than one
    // settleTime before it, so a file last changed that long ago can be told from its next state.
    timespec now{};
    (void)::clock_gettime(CLOCK_REALTIME, &now);
    ReadFile(fd, info);
    ::close(fd);
    const std::string_view bytes(m_file.data(), m_fileLength);
    const std::size_t encodedSize = (m_fileLength + 56) / 57 * 78;

    const bool settled = ToDuration(now) - ToDuration(Newer(info.st_mtim, info.st_ctim)) >= m_settleTime;
    const bool complete = m_fileLength == static_cast<std::size_t>(info.st_size);
    std::size_t keptSize = encodedSize;
    for (const std::unique_ptr<EncodedPart>& other : m_parts) {
        if (other.get() != part) keptSize += other->lines.size();
    }
    // A part this mail already holds keeps its lines: they may be viewed (the same file attached
    // twice and changed in between).
    const bool inThisMail = part && part->used;
    if (!settled || !complete || keptSize > kKeptPartsLimit || inThisMail) {
        if (part && !inThisMail) part->used = false;  // stale lines: dropped at the end of this mail
        m_message.reserve(m_message.size() + encodedSize);
        AppendBase64Lines(bytes, &m_message);
        return true;
    }
    if (!part) part = m_parts.emplace_back(std::make_unique<EncodedPart>()).get();
    part->path = path;
    part->identity = identity;
    part->lines.clear();
    AppendBase64Lines(bytes, &part->lines);
    part->used = true;
    AppendLines(part->lines, byReference);
    return true;
}

const std::string& CMailComposer::Compose(const std::string& sender, const std::string& recipients,
                                          const std::string& subject, const std::string& body,
                                          const MailAttachments& attachments, std::time_t when,
                                          CTransportHost* host, const MailExtras* extras) {
    Build(sender, recipients, subject, &body, attachments, when, host, extras);
    return m_message;
}

CMailComposer::Pieces CMailComposer::ComposeAroundBody(const std::string& sender, const std::string& recipients,
                                                       const std::string& subject, const std::string& body,
                                                       const MailAttachments& attachments, std::time_t when,
                                                       CTransportHost* host, const MailExtras* extras) {
    Build(sender, recipients, subject, nullptr, attachments, when, host, extras);
    const std::string_view message(m_message);
    // The classic form goes out in ISO-8859-1; only text that is not plain ASCII needs a copy.
    std::string_view latin1Body = body;
    if (!IsAscii(body)) {
        m_latin1Body = Utf8ToLatin1(body);
        latin1Body = m_latin1Body;
    }
    // The base64 lines all follow the body, which the joined text holds and m_message does not.
    for (TextRange& lines : m_cleanLines) {
        lines.begin += latin1Body.size();
        lines.end += latin1Body.size();
    }
    Pieces pieces{message.substr(0, m_bodyOffset), latin1Body};
    std::size_t from = m_bodyOffset;
    for (const LinesReference& reference : m_references) {
        pieces.push_back(message.substr(from, reference.at - from));
        pieces.push_back(reference.lines);
        from = reference.at;
    }
    pieces.push_back(message.substr(from));
    return pieces;
}

// The mail into m_message, with the body at m_bodyOffset; a null body is left out (the rest is
// the same bytes, only that much earlier).
void CMailComposer::Build(const std::string& sender, const std::string& recipients, const std::string& subject,
                          const std::string* body, const MailAttachments& attachments, std::time_t when,
                          CTransportHost* host, const MailExtras* extras) {
    std::string& message = m_message;
    message.clear();  // keeps the capacity of the last mail
    m_cleanLines.clear();
    m_references.clear();
    m_referencedSize = 0;
    // Without the body the mail is composed for ComposeAroundBody, which views kept lines.
    const bool byReference = body == nullptr;
    AppendDateLine(message, when);
    AppendHeaderLine(message, "From: ", sender);
    AppendHeaderLine(message, "Sender: ", sender);
    if (!subject.empty()) AppendHeaderLine(message, "Subject: ", subject);
    AppendHeaderLine(message, "To: ", recipients);
    // Bcc is left out on purpose: its addresses go only into the envelope.
    if (extras && !extras->cc.empty()) AppendHeaderLine(message, "Cc: ", extras->cc);
    if (extras && !extras->replyTo.empty()) AppendHeaderLine(message, "Reply-To: ", extras->replyTo);
    message += "X-Mailer: <Quillery, version 1.0>\r\n";

    if (attachments.empty()) {
        message += "\r\n";
        m_bodyOffset = message.size();
        if (body) AppendLatin1(*body, message);
        return;
    }

    message += kMultipartPreamble;
    m_bodyOffset = message.size();
    if (body) AppendLatin1(*body, message);
    for (const std::unique_ptr<EncodedPart>& part : m_parts) part->used = false;
    for (const auto& [description, path] : attachments) {
        // The part's headers go first and are taken back when the file cannot be opened.
        const std::size_t partStart = message.size();
        const std::string baseName = HeaderValue(AttachmentBaseName(path));
        message += kPartDelimiter;
        message += "Content-Type: application/octet-stream; name=\"" + baseName + "\"\r\n";
        message += "Content-Transfer-Encoding: base64\r\n";
        AppendHeaderLine(message, "Content-Description: ", description);
        message += "Content-Disposition: attachment; filename=\"" + baseName + "\"\r\n\r\n";
        // Offsets in the joined text, which also holds the lines only viewed.
        const std::size_t linesStart = message.size() + m_referencedSize;
        if (!AppendAttachment(path, byReference)) {
            message.resize(partStart);
            if (host) host->ShowTransportNotice("Cannot open: " + path + "\nFile will be skipped!");
        } else if (message.size() + m_referencedSize > linesStart) {
            m_cleanLines.push_back({linesStart, message.size() + m_referencedSize});
        }
    }
    DropUnusedParts();
    message += kClosingDelimiter;
}

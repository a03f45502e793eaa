#include "transport/standardcomposer.h"

#include "fileio/sharedlibrary.h"
#include "text/utf8.h"
#include "transport/mailaddress.h"
#include "transport/mailextras.h"
#include "transport/mimewriter.h"
#include "transport/transporthost.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kMailer = "<Quillery, version 1.0>";
constexpr std::size_t kMaxLineLength = 998;  // RFC 5322 2.1.1, without the CR LF

// Gives two lower-case hex digits per byte, high nibble first, so 0xA7 becomes "a7". Requests
// above 32 bytes are cut to 32, the size of the buffer.
std::string RandomHex(std::size_t byteCount)
{
    unsigned char bytes[32] = {};
    byteCount = std::min(byteCount, sizeof bytes);
    std::size_t got = 0;
    while (got < byteCount) {
        const ssize_t n = getrandom(bytes + got, byteCount - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // getrandom may deliver fewer bytes than asked, hence the loop; only an interrupted call
        // is repeated, any other failure ends it.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < byteCount; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return hex;
}

// The sender's domain for the Message-ID (RFC 5322 3.6.4), or "localhost" when the address has
// none that could stand there as written.
std::string MessageIdDomain(const std::string& address)
{
    const std::size_t at = address.rfind('@');
    std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
    const bool usable = !domain.empty() && std::all_of(domain.begin(), domain.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
    return usable ? domain : "localhost";
}

// Header values are one line of well-formed UTF-8.
std::string HeaderText(const std::string& text)
{
    std::string value = ToWellFormedUtf8(text);
    // A line break left in a value would end the header and start a new one. Each byte is replaced
    // by itself, so CR LF turns into two blanks.
    std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return value;
}

// LF line ends: the output's newline filter writes each as CR LF, so a bare CR or LF of the
// body cannot reach the wire alone.
std::string BodyWithLfLineEnds(const std::string& body)
{
    const std::string text = ToWellFormedUtf8(body);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR always yields one LF, and an LF right after it is skipped: "a\r\nb\rc\n" becomes
        // "a\nb\nc\n".
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Length in bytes, not characters, of the longest line without its LF. "ab\ncde" measures 2, then
// 3, and returns 3; an empty text returns 0.
std::size_t LongestLine(const std::string& text)
{
    std::size_t longest = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        longest = std::max(longest, (end == std::string::npos ? text.size() : end) - start);
        if (end == std::string::npos)
            return longest;
        start = end + 1;
    }
}

MimeEncoding BodyEncoding(const std::string& body, bool eightBitMime)
{
    if (LongestLine(body) > kMaxLineLength || body.find('\0') != std::string::npos)
        return MimeEncoding::QuotedPrintable;
    if (IsAscii(body))
        return MimeEncoding::SevenBit;
    return eightBitMime ? MimeEncoding::EightBit : MimeEncoding::QuotedPrintable;
}

MimeMailbox Mailbox(const CMailbox& box)
{
    return MimeMailbox{HeaderText(box.displayName), HeaderText(box.address)};
}

// Every mailbox of a recipient list that has an address.
std::vector<MimeMailbox> Recipients(const std::string& text)
{
    std::vector<MimeMailbox> boxes;
    for (const CMailbox& box : ParseRecipientList(text)) {
        if (!box.address.empty())
            boxes.push_back(Mailbox(box));
    }
    return boxes;
}

// A text part holding text (LF line ends), its charset and encoding told by its bytes.
MimeText TextPart(std::string text, bool eightBitMime)
{
    MimeText part;
    part.charset = IsAscii(text) ? "us-ascii" : "utf-8";
    part.encoding = BodyEncoding(text, eightBitMime);
    part.text = std::move(text);
    return part;
}

// Only regular files: a FIFO or a device could block the send for ever or never end.
bool ReadAttachment(const std::string& path, std::string& bytes)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
    // below can turn it away. Checking the descriptor instead of the path makes sure the file
    // tested is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.clear();
    // The size is only a hint to avoid regrowth; the loop reads to the end even if the file has
    // grown since.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // the end, or an error that ends the data here
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

// The attachment at path with its type read from its bytes; false when it cannot be read.
bool ReadAttachmentPart(const std::string& description, const std::string& path, MimeAttachment& part)
{
    if (!ReadAttachment(path, part.bytes))
        return false;
    part.type = ContentTypeOf(part.bytes);
    part.charset = part.type.rfind("text/", 0) == 0 ? TextCharsetOf(part.bytes) : std::string();
    part.fileName = HeaderText(AttachmentBaseName(path));
    part.description = description.empty() ? std::string() : HeaderText(description);
    return true;
}

// The writer module, opened at the first standard-form mail; null, with *error, when it cannot be.
WriteMimeFunction* MimeWriter(std::string* error)
{
    static CSharedLibrary module(ModulePath("quillery-mime.so"));
    static std::string failure;
    static WriteMimeFunction* const write = module.Find<WriteMimeFunction>("QuilleryWriteMime", &failure);
    if (!write && error)
        *error = failure;
    return write;
}

// What libmagic says of bytes with `flags`; empty when it says nothing. One database, loaded at
// the first call, serves the process; the lock keeps two callers from sharing it at once.
std::string AskMagic(const std::string& bytes, int flags)
{
    static std::mutex mutex;
    static CSharedLibrary library(QUILLERY_MAGIC_SONAME);
    static decltype(magic_setflags)* setFlags = nullptr;
    static decltype(magic_buffer)* ask = nullptr;
    static magic_t cookie = nullptr;
    static bool loaded = false;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!cookie) {
        auto* const open = library.Find<decltype(magic_open)>("magic_open");
        auto* const load = library.Find<decltype(magic_load)>("magic_load");
        setFlags = library.Find<decltype(magic_setflags)>("magic_setflags");
        ask = library.Find<decltype(magic_buffer)>("magic_buffer");
        if (!open || !load || !setFlags || !ask)
            return "";
        cookie = open(MAGIC_ERROR);
        loaded = cookie && load(cookie, nullptr) == 0;
    }
    if (!loaded || bytes.empty() || setFlags(cookie, flags | MAGIC_ERROR) != 0)
        return "";
    const char* found = ask(cookie, bytes.data(), bytes.size());
    return found ? found : "";
}

// RFC 2046 5.1.1: the boundary must not occur in the parts; the attachments are base64, whose
// alphabet has no "_", so only the body's texts need checking.
std::string BoundaryFor(const MimeMail& mail)
{
    for (;;) {
        std::string boundary = "=_quillery_" + RandomHex(12);
        if (mail.plain.text.find(boundary) == std::string::npos && mail.html.text.find(boundary) == std::string::npos)
            return boundary;
    }
}

}  // namespace

// An empty answer has no slash either, so empty content and a database that did not load both end
// up as "application/octet-stream".
std::string ContentTypeOf(const std::string& bytes)
{
    const std::string type = AskMagic(bytes, MAGIC_MIME_TYPE);
    // A type libmagic knows but MIME does not name ("application/x-empty") says nothing more.
    if (type.find('/') == std::string::npos || type == "application/x-empty")
        return "application/octet-stream";
    return type;
}

// An empty result means that no charset is known, and AttachmentPart then leaves the parameter
// out.
std::string TextCharsetOf(const std::string& bytes)
{
    const std::string charset = AskMagic(bytes, MAGIC_MIME_ENCODING);
    // "binary" and "unknown-8bit" name no character set a reader could use.
    if (charset.empty() || charset == "binary" || charset.find("unknown") != std::string::npos)
        return "";
    return charset;
}

std::string StandardFormProblem()
{
    std::string error;
    return MimeWriter(&error) ? std::string() : "Cannot compose the standard mail form: " + error;
}

std::string ComposeStandardMessage(const std::string& sender, const std::string& recipients,
                                   const std::string& subject, const std::string& body,
                                   const MailAttachments& attachments, std::time_t when, CTransportHost* host,
                                   bool eightBitMime, const MailExtras* extras)
{
    MimeMail mail;
    mail.date = when;
    const CMailbox from = ParseMailbox(sender);
    mail.from = Mailbox(from);
    mail.subject = subject.empty() ? std::string() : HeaderText(subject);
    mail.to = Recipients(recipients);
    if (extras) {
        mail.cc = Recipients(extras->cc);
        mail.replyTo = Recipients(extras->replyTo);
    }
    mail.messageId = RandomHex(16) + "@" + MessageIdDomain(from.address);
    mail.mailer = kMailer;

    mail.plain = TextPart(BodyWithLfLineEnds(body), eightBitMime);
    // With an HTML part the body is multipart/alternative, the plain text first (RFC 2046 5.1.4:
    // the last part is the preferred one).
    if (extras && !extras->htmlBody.empty()) {
        mail.hasHtml = true;
        mail.html = TextPart(BodyWithLfLineEnds(extras->htmlBody), eightBitMime);
        mail.alternativeBoundary = "alt-" + BoundaryFor(mail);
    }
    mail.attachmentCount = attachments.size();
    mail.readAttachment = [&](std::size_t index, MimeAttachment& part) {
        const auto& [description, path] = attachments[index];
        if (ReadAttachmentPart(description, path, part))
            return true;
        if (host)
            host->ShowTransportNotice("Cannot open: " + path + "\nFile will be skipped!");
        return false;
    };
    if (!attachments.empty())
        mail.mixedBoundary = BoundaryFor(mail);

    WriteMimeFunction* const write = MimeWriter(nullptr);
    if (!write) {
        // The front ends ask StandardFormProblem before they compose; this is the dynamic
        // loader's own answer to a library missing at start-up, only later.
        std::fprintf(stderr, "quillery: %s\n", StandardFormProblem().c_str());
        std::_Exit(127);
    }
    std::string written;
    write(&mail, &written);
    return written;
}

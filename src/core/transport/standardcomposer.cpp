#include "transport/standardcomposer.h"

#include "fileio/sharedlibrary.h"
#include "text/utf8.h"
#include "transport/mailaddress.h"
#include "transport/mailextras.h"
#include "transport/transporthost.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <gmime/gmime.h>
#include <magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kMailer = "<Quillery, version 1.0>";
constexpr std::size_t kMaxLineLength = 998;  // RFC 5322 2.1.1, without the CR LF

template <typename T>
struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

void InitializeMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

std::string RandomHex(std::size_t byteCount)
{
    unsigned char bytes[32] = {};
    byteCount = std::min(byteCount, sizeof bytes);
    std::size_t got = 0;
    while (got < byteCount) {
        const ssize_t n = getrandom(bytes + got, byteCount - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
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

GMimeContentEncoding BodyEncoding(const std::string& body, bool eightBitMime)
{
    if (LongestLine(body) > kMaxLineLength || body.find('\0') != std::string::npos)
        return GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
    if (IsAscii(body))
        return GMIME_CONTENT_ENCODING_7BIT;
    return eightBitMime ? GMIME_CONTENT_ENCODING_8BIT : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
}

void SetContent(GMimePart* part, const std::string& bytes, GMimeContentEncoding encoding)
{
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
    g_mime_part_set_content_encoding(part, encoding);
}

void AddMailbox(InternetAddressList* list, const CMailbox& box)
{
    const std::string name = HeaderText(box.displayName);
    const std::string address = HeaderText(box.address);
    GPtr<InternetAddress> mailbox(internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(), address.c_str()));
    internet_address_set_charset(mailbox.get(), "utf-8");
    internet_address_list_add(list, mailbox.get());
}

// Every mailbox of a recipient list that has an address.
void AddRecipients(InternetAddressList* list, const std::string& text)
{
    for (const CMailbox& box : ParseRecipientList(text)) {
        if (!box.address.empty())
            AddMailbox(list, box);
    }
}

// A text part of `subtype` holding text (LF line ends), its charset and encoding told by its bytes.
GPtr<GMimeTextPart> TextPart(const char* subtype, const std::string& text, bool eightBitMime)
{
    GPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype(subtype));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset",
                                             IsAscii(text) ? "us-ascii" : "utf-8");
    SetContent(GMIME_PART(part.get()), text, BodyEncoding(text, eightBitMime));
    return part;
}

// Only regular files: a FIFO or a device could block the send for ever or never end.
bool ReadAttachment(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    bytes.clear();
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

GPtr<GMimePart> AttachmentPart(const std::string& description, const std::string& path, const std::string& bytes)
{
    const std::string type = ContentTypeOf(bytes);
    const std::size_t slash = type.find('/');
    GPtr<GMimePart> part(g_mime_part_new_with_type(type.substr(0, slash).c_str(), type.substr(slash + 1).c_str()));
    GMimeObject* object = GMIME_OBJECT(part.get());
    if (type.rfind("text/", 0) == 0) {
        const std::string charset = TextCharsetOf(bytes);
        if (!charset.empty())
            g_mime_object_set_content_type_parameter(object, "charset", charset.c_str());
    }
    g_mime_object_set_disposition(object, GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_filename(part.get(), HeaderText(AttachmentBaseName(path)).c_str());
    if (!description.empty())
        g_mime_object_set_header(object, "Content-Description", HeaderText(description).c_str(), "utf-8");
    SetContent(part.get(), bytes, GMIME_CONTENT_ENCODING_BASE64);
    return part;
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
// alphabet has no "_", so only the body needs checking.
std::string BoundaryFor(const std::string& body)
{
    for (;;) {
        std::string boundary = "=_quillery_" + RandomHex(12);
        if (body.find(boundary) == std::string::npos)
            return boundary;
    }
}

}  // namespace

std::string ContentTypeOf(const std::string& bytes)
{
    const std::string type = AskMagic(bytes, MAGIC_MIME_TYPE);
    // A type libmagic knows but MIME does not name ("application/x-empty") says nothing more.
    if (type.find('/') == std::string::npos || type == "application/x-empty")
        return "application/octet-stream";
    return type;
}

std::string TextCharsetOf(const std::string& bytes)
{
    const std::string charset = AskMagic(bytes, MAGIC_MIME_ENCODING);
    // "binary" and "unknown-8bit" name no character set a reader could use.
    if (charset.empty() || charset == "binary" || charset.find("unknown") != std::string::npos)
        return "";
    return charset;
}

std::string ComposeStandardMessage(const std::string& sender, const std::string& recipients,
                                   const std::string& subject, const std::string& body,
                                   const MailAttachments& attachments, std::time_t when, CTransportHost* host,
                                   bool eightBitMime, const MailExtras* extras)
{
    InitializeMime();
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeObject* messageObject = GMIME_OBJECT(message.get());

    GDateTime* date = g_date_time_new_from_unix_local(static_cast<gint64>(when));
    g_mime_message_set_date(message.get(), date);
    g_date_time_unref(date);

    const CMailbox from = ParseMailbox(sender);
    AddMailbox(g_mime_message_get_from(message.get()), from);
    if (!subject.empty())
        g_mime_message_set_subject(message.get(), HeaderText(subject).c_str(), "utf-8");
    AddRecipients(g_mime_message_get_to(message.get()), recipients);
    if (extras) {
        AddRecipients(g_mime_message_get_cc(message.get()), extras->cc);
        AddRecipients(g_mime_message_get_reply_to(message.get()), extras->replyTo);
    }
    const std::string messageId = RandomHex(16) + "@" + MessageIdDomain(from.address);
    g_mime_message_set_message_id(message.get(), messageId.c_str());
    g_mime_object_set_header(messageObject, "X-Mailer", kMailer, nullptr);
    g_mime_object_set_header(messageObject, "MIME-Version", "1.0", nullptr);

    const std::string text = BodyWithLfLineEnds(body);
    const GPtr<GMimeTextPart> textPart = TextPart("plain", text, eightBitMime);
    // With an HTML part the body is multipart/alternative, the plain text first (RFC 2046 5.1.4:
    // the last part is the preferred one).
    GPtr<GMimeObject> bodyPart(GMIME_OBJECT(g_object_ref(textPart.get())));
    std::string bodyTexts = text;  // what the boundaries must not occur in
    if (extras && !extras->htmlBody.empty()) {
        const std::string html = BodyWithLfLineEnds(extras->htmlBody);
        bodyTexts += html;
        const GPtr<GMimeTextPart> htmlPart = TextPart("html", html, eightBitMime);
        GPtr<GMimeMultipart> alternative(g_mime_multipart_new_with_subtype("alternative"));
        g_mime_multipart_set_boundary(alternative.get(), ("alt-" + BoundaryFor(bodyTexts)).c_str());
        g_mime_multipart_add(alternative.get(), GMIME_OBJECT(textPart.get()));
        g_mime_multipart_add(alternative.get(), GMIME_OBJECT(htmlPart.get()));
        bodyPart.reset(GMIME_OBJECT(g_object_ref(alternative.get())));
    }

    std::vector<GPtr<GMimePart>> parts;
    std::string bytes;
    for (const auto& [description, path] : attachments) {
        if (!ReadAttachment(path, bytes)) {
            if (host)
                host->ShowTransportNotice("Cannot open: " + path + "\nFile will be skipped!");
            continue;
        }
        parts.push_back(AttachmentPart(description, path, bytes));
    }

    if (parts.empty()) {
        g_mime_message_set_mime_part(message.get(), bodyPart.get());
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_set_boundary(mixed.get(), BoundaryFor(bodyTexts).c_str());
        g_mime_multipart_add(mixed.get(), bodyPart.get());
        for (const GPtr<GMimePart>& part : parts)
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }

    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    g_mime_format_options_set_param_encoding_method(options, GMIME_PARAM_ENCODING_METHOD_RFC2231);
    char* written = g_mime_object_to_string(messageObject, options);
    g_mime_format_options_free(options);
    std::string mail = written ? written : "";
    g_free(written);
    return mail;
}

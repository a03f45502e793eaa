#pragma once

#include "transport/composemessage.h"
#include "transport/mailextras.h"
#include "transport/smtpdata.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

class CTransportHost;

// Composes mails one after another into memory it keeps: the mail text and the bytes of the
// attachment being read are held between calls, so a run of large mails does not allocate (and
// have the system fault in) fresh memory for every mail. The buffers only grow; they are freed
// with the composer.
//
// The base64 lines of the last multipart mail's attachments are kept too (8 MB at most in all),
// keyed by path and the file's identity (device, inode, size, modification and change times to
// the nanosecond). Every composition still checks each file's identity; a file whose identity
// changed is read and encoded afresh, and so is one changed less than `settleTime` before it was
// read, since a second change within the file system's time-stamp step would leave its identity
// as it was (two seconds by default, the coarsest step in use). What a composition returns is
// thus always what the files hold when it reads them.
class CMailComposer {
public:
    explicit CMailComposer(std::chrono::nanoseconds settleTime = std::chrono::seconds(2))
        : m_settleTime(settleTime) {}

    // The same bytes, notices and rules as ComposeMessage (see there). The text is valid until the
    // next Compose or TakeMessage call, or the composer's end.
    const std::string& Compose(const std::string& sender, const std::string& recipients, const std::string& subject,
                               const std::string& body, const MailAttachments& attachments, std::time_t when,
                               CTransportHost* host, const MailExtras* extras = nullptr);

    // The mail as consecutive stretches whose concatenation is the text Compose gives: what
    // comes before the body, the body itself (a view of `body`, not copied), then what follows
    // it, where the base64 lines of a kept attachment are a view of the lines kept. Lets a mail be
    // written out without a second copy of a large body or of its attachments. The views are
    // valid until the next Compose or ComposeAroundBody call, or the end of `body` or of the
    // composer; CleanLines then counts in the joined text, as it does after Compose.
    using Pieces = std::vector<std::string_view>;
    [[nodiscard]] Pieces ComposeAroundBody(const std::string& sender, const std::string& recipients,
                                           const std::string& subject, const std::string& body,
                                           const MailAttachments& attachments, std::time_t when, CTransportHost* host,
                                           const MailExtras* extras = nullptr);

    // Hands over the last composed text; the composer starts afresh on its next call.
    [[nodiscard]] std::string TakeMessage() { return std::move(m_message); }

    // Where the last composed text holds base64 lines, in increasing order: each stretch is whole
    // lines ending in CR LF with no other CR or LF and no leading ".", as ForEachSmtpDataPiece
    // takes them. Valid until the next Compose call.
    [[nodiscard]] const std::vector<TextRange>& CleanLines() const { return m_cleanLines; }

private:
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileIdentity& other) const;
    };
    static FileIdentity Identity(const struct stat& info);
    struct EncodedPart {
        std::string path;
        FileIdentity identity;
        std::string lines;  // the file in base64 lines
        bool used = false;  // by the mail being composed
    };

    void Build(const std::string& sender, const std::string& recipients, const std::string& subject,
               const std::string* body, const MailAttachments& attachments, std::time_t when, CTransportHost* host,
               const MailExtras* extras);
    bool AppendAttachment(const std::string& path, bool byReference);
    void AppendLines(const std::string& lines, bool byReference);
    void ReadFile(int fd, const struct stat& info);
    EncodedPart* FindPart(const std::string& path);
    void DropUnusedParts();

    std::string m_message;
    std::size_t m_bodyOffset = 0;  // where the body starts (or would start) in m_message
    std::string m_file;  // the attachment being read; its size is the largest file so far, not this one's
    std::size_t m_fileLength = 0;
    // Held by pointer, so the lines a composed mail views stay where they are while others come and go.
    std::vector<std::unique_ptr<EncodedPart>> m_parts;
    // Kept lines a mail views instead of holding (ComposeAroundBody): where in m_message they belong.
    struct LinesReference {
        std::size_t at;
        std::string_view lines;
    };
    std::vector<LinesReference> m_references;
    std::size_t m_referencedSize = 0;  // the lines of m_references, which the joined text holds
    std::vector<TextRange> m_cleanLines;
    std::string m_latin1Body;  // the body of ComposeAroundBody when it had to be converted
    std::chrono::nanoseconds m_settleTime;
};

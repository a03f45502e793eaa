#pragma once

#include "transport/composemessage.h"

#include <ctime>
#include <string>

class CTransportHost;

// Composes mails one after another into memory it keeps: the mail text and the bytes of the
// attachment being read are held between calls, so a run of large mails does not allocate (and
// have the system fault in) fresh memory for every mail. The buffers only grow; they are freed
// with the composer.
class CMailComposer {
public:
    // The same bytes, notices and rules as ComposeMessage (see there). The text is valid until the
    // next Compose or TakeMessage call, or the composer's end.
    const std::string& Compose(const std::string& sender, const std::string& recipients, const std::string& subject,
                               const std::string& body, const MailAttachments& attachments, std::time_t when,
                               CTransportHost* host);

    // Hands over the last composed text; the composer starts afresh on its next call.
    [[nodiscard]] std::string TakeMessage() { return std::move(m_message); }

private:
    bool ReadAttachment(const std::string& path);

    std::string m_message;
    std::string m_file;  // the attachment being read; its size is the largest file so far, not this one's
    std::size_t m_fileLength = 0;
};

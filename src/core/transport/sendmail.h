#pragma once

#include "transport/composemessage.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

class CMailComposer;
class CTransportHost;
struct MailExtras;

// What SendMail needs from the settings and the run, given by the caller for each mail.
struct CTransportConfig {
    std::string server;  // the "SMTP server" setting: "host", "host:port", "[v6address]:port"
    std::string sender;  // the "Sender" setting
    // Bounds the connect, each reply, and each write that makes no progress. Values below one
    // second are taken as one second, so no setting can make a silent server hang the run.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // Polled at least every 200 ms while waiting; true ends the attempt. May be empty.
    std::function<bool()> abortRequested;
    // The moment written in the Date line; empty means the current time.
    std::function<std::time_t()> clock;
};

// Composes one mail (ComposeMessage, with host showing attachment notices before any connection
// is made) and delivers it over one fresh connection to config.server (CSmtpSession). Returns
// true exactly when the server accepted the data. On false, *error (when given) says why in one
// line. host may be null. recipients is not changed and may hold several addresses. extras (may be
// null) adds the Cc and Reply-To lines to the mail and the Cc and Bcc addresses to the envelope
// (EnvelopeRecipients).
[[nodiscard]] bool SendMail(const CTransportConfig& config, const std::string& recipients, const std::string& subject,
                            const std::string& body, const MailAttachments& attachments, CTransportHost* host,
                            std::string* error = nullptr, const MailExtras* extras = nullptr);

// As above, composing with composer (see CMailComposer), whose buffers a run of mails reuses.
[[nodiscard]] bool SendMail(CMailComposer& composer, const CTransportConfig& config, const std::string& recipients,
                            const std::string& subject, const std::string& body, const MailAttachments& attachments,
                            CTransportHost* host, std::string* error = nullptr, const MailExtras* extras = nullptr);

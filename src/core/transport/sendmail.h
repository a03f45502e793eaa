#pragma once

#include "transport/composemessage.h"
#include "transport/mailform.h"
#include "transport/smtpaccount.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

class CMailComposer;
class CSmtpConnection;
class CTransportHost;
struct MailExtras;
struct SmtpEnvelope;

// What SendMail needs from the settings and the run, given by the caller for each mail.
struct CTransportConfig {
    std::string server;  // the "SMTP server" setting: "host", "host:port", "[v6address]:port"
    std::string sender;  // the "Sender" setting; may carry a display name ("Ada <ada@example.org>")
    MailFormat mailFormat = MailFormat::Classic;  // "Send Options"/"Mail Format"
    // Security and login (the "Account" settings and the secret); the default is the classic
    // dialogue.
    CSmtpAccount account;
    // Bounds the connect, each reply, and each write that makes no progress. Values below one
    // second are taken as one second, so no setting can make a silent server hang the run.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // Polled at least every 200 ms while waiting; true ends the attempt. May be empty.
    std::function<bool()> abortRequested;
    // The moment written in the Date line; empty means the current time.
    std::function<std::time_t()> clock;
    // Called right before DATA, once the server has taken the sender and the recipients: from
    // here on the mail may arrive. False ends the attempt there, undelivered. May be empty.
    std::function<bool()> beforeData;
    // "Send Options"/"Mails Per Connection": 1 (or less) is one fresh connection per mail; more
    // lets a CSmtpConnection carry up to that many mails over one session.
    int mailsPerConnection = 1;
};

// Composes one mail in config.mailFormat (ComposeInFormatPieces, with host showing attachment
// notices before any connection is made; a classic body goes out of `body` itself) and
// delivers it over one fresh connection to config.server (CSmtpSession). MAIL FROM and RCPT TO
// carry only the addresses (BuildEnvelope); a sender or recipient that no address may be fails
// before connecting. Returns true exactly when the server accepted the data. On false, *error
// (when given) says why in one line. host may be null. recipients is not changed and may hold
// several addresses.
// *replyCode (when given) gets the code of the server's last reply, 0 when none came: on false a
// 5xx is a permanent refusal, anything else (4xx, 0 for a network failure) may pass on a retry.
// extras (may be null) adds the Cc and Reply-To lines to the mail and the Cc and Bcc addresses to
// the envelope (AddExtraRecipients, which may refuse an address as BuildEnvelope does).
[[nodiscard]] bool SendMail(const CTransportConfig& config, const std::string& recipients, const std::string& subject,
                            const std::string& body, const MailAttachments& attachments, CTransportHost* host,
                            std::string* error = nullptr, int* replyCode = nullptr,
                            const MailExtras* extras = nullptr);

// As above, composing the classic form with composer (see CMailComposer), whose buffers a run
// of mails reuses.
[[nodiscard]] bool SendMail(CMailComposer& composer, const CTransportConfig& config, const std::string& recipients,
                            const std::string& subject, const std::string& body, const MailAttachments& attachments,
                            CTransportHost* host, std::string* error = nullptr, int* replyCode = nullptr,
                            const MailExtras* extras = nullptr);

// As above, but the mail goes over connection's session (see CSmtpConnection), which stays
// open for the next mail as config.mailsPerConnection allows. next (may be null) is the envelope
// of the mail expected to follow (MailEnvelope), which may go out ahead.
[[nodiscard]] bool SendMail(CMailComposer& composer, CSmtpConnection& connection, const CTransportConfig& config,
                            const std::string& recipients, const std::string& subject, const std::string& body,
                            const MailAttachments& attachments, CTransportHost* host, std::string* error = nullptr,
                            int* replyCode = nullptr, const MailExtras* extras = nullptr,
                            const SmtpEnvelope* next = nullptr);

// The envelope SendMail gives a mail from sender, recipients and extras (BuildEnvelope and
// AddExtraRecipients); false, with *error, when an address is refused.
[[nodiscard]] bool MailEnvelope(const std::string& sender, const std::string& recipients, const MailExtras* extras,
                                SmtpEnvelope& envelope, std::string* error = nullptr);

// The opening of a delivery and QUIT over one connection to config.server with config.account
// (CSmtpSession::CheckServer), as "Test connection" and check-server run it. observer gets each
// step with the server's answer; true when every step succeeded, else *error says which failed.
[[nodiscard]] bool CheckSmtpServer(const CTransportConfig& config,
                                   const std::function<void(const std::string& step, const std::string& answer)>& observer,
                                   std::string* error = nullptr);

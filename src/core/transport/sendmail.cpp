/*
 * Turns one mail into an envelope and composed pieces, then hands both to an SMTP session. Both
 * delivering paths first run PrepareMail, so a refused address or an abort seen there ends the
 * attempt before this mail touches the network. They differ in who owns the socket: one builds a
 * socket and session for a single mail, the other borrows the caller's CSmtpConnection, which may
 * stay open between mails. The server check uses a socket and session of its own but composes
 * nothing.
 */
#include "transport/sendmail.h"

#include "transport/extrarecipients.h"
#include "transport/mailaddress.h"
#include "transport/mailcomposer.h"
#include "transport/posixsocket.h"
#include "transport/smtpconnection.h"
#include "transport/smtpsession.h"

#include <algorithm>

bool SendMail(const CTransportConfig& config, const std::string& recipients, const std::string& subject,
              const std::string& body, const MailAttachments& attachments, CTransportHost* host, std::string* error,
              int* replyCode, const MailExtras* extras) {
    // This composer lives for one call, so its buffers are not reused; a run of mails should pass
    // its own.
    CMailComposer composer;
    return SendMail(composer, config, recipients, subject, body, attachments, host, error, replyCode, extras);
}

namespace {

// What both kinds of delivery do first: the envelope (refusing what no address may be) and the
// mail in the chosen form. False, with *error, when the mail must not go out.
bool PrepareMail(CMailComposer& composer, const CTransportConfig& config, const std::string& recipients,
                 const std::string& subject, const std::string& body, const MailAttachments& attachments,
                 CTransportHost* host, const MailExtras* extras, std::string& standardText, SmtpEnvelope& envelope,
                 ComposedPieces& mail, std::string* error) {
    const std::time_t now = config.clock ? config.clock() : std::time(nullptr);
    // Checked before composing, so a refused address costs no composing and host shows no notices
    // for it.
    if (!MailEnvelope(config.sender, recipients, extras, envelope, error)) return false;
    // In pieces around the body, so a large body goes out of the caller's string with no copy.
    mail = ComposeInFormatPieces(config.mailFormat, composer, standardText, config.sender, recipients, subject, body,
                                 attachments, now, host, false, extras);
    // Composing can take a while, so an abort raised meanwhile is caught here, before any
    // connection is made.
    if (config.abortRequested && config.abortRequested()) {
        if (error) *error = "aborted";
        return false;
    }
    return true;
}

}  // namespace

bool MailEnvelope(const std::string& sender, const std::string& recipients, const MailExtras* extras,
                  SmtpEnvelope& envelope, std::string* error) {
    // The order matters: the extra addresses join the list BuildEnvelope has filled. On false the
    // envelope may be half filled and must not be used.
    return BuildEnvelope(sender, recipients, envelope.sender, envelope.recipients, error) &&
           AddExtraRecipients(envelope.recipients, extras, error);
}

bool SendMail(CMailComposer& composer, const CTransportConfig& config, const std::string& recipients,
              const std::string& subject, const std::string& body, const MailAttachments& attachments,
              CTransportHost* host, std::string* error, int* replyCode, const MailExtras* extras) {
    // Cleared first, so a failure in PrepareMail reports 0 and not a code left from an earlier
    // mail.
    if (replyCode) *replyCode = 0;
    std::string standardText;
    SmtpEnvelope envelope;
    ComposedPieces mail;
    if (!PrepareMail(composer, config, recipients, subject, body, attachments, host, extras, standardText, envelope,
                     mail, error))
        return false;
    // A setting of 200 ms becomes 1000 ms here; socket and session get the same bound.
    const auto timeout = TransportTimeout(config.timeout);
    CPosixSocket socket(timeout, config.abortRequested);
    CSmtpSession session(socket, timeout);
    session.SetAccount(config.account);
    session.SetBeforeData(config.beforeData);
    const bool delivered = session.DeliverMessage(config.server, envelope.sender, envelope.recipients, mail.pieces,
                                                  error, mail.cleanLines);
    // Read on failure too: the caller needs the code to tell a 5xx refusal from a failure worth
    // retrying.
    if (replyCode) *replyCode = session.LastReplyCode();
    return delivered;
}

bool SendMail(CMailComposer& composer, CSmtpConnection& connection, const CTransportConfig& config,
              const std::string& recipients, const std::string& subject, const std::string& body,
              const MailAttachments& attachments, CTransportHost* host, std::string* error, int* replyCode,
              const MailExtras* extras, const SmtpEnvelope* next) {
    if (replyCode) *replyCode = 0;
    std::string standardText;
    SmtpEnvelope envelope;
    ComposedPieces mail;
    if (!PrepareMail(composer, config, recipients, subject, body, attachments, host, extras, standardText, envelope,
                     mail, error))
        return false;
    // config.timeout and config.abortRequested are not passed on: the connection keeps those it
    // was built with. With mailsPerConnection 2, the first mail on a session may announce next (0
    // + 1 < 2), the second does not (1 + 1 < 2 fails) and QUIT follows it.
    const bool delivered = connection.Send(config.server, config.account, config.mailsPerConnection, config.beforeData,
                                           envelope.sender, envelope.recipients, mail.pieces, mail.cleanLines, error, next);
    if (replyCode) *replyCode = connection.LastReplyCode();
    return delivered;
}

bool CheckSmtpServer(const CTransportConfig& config,
                     const std::function<void(const std::string& step, const std::string& answer)>& observer,
                     std::string* error) {
    const auto timeout = TransportTimeout(config.timeout);
    CPosixSocket socket(timeout, config.abortRequested);
    CSmtpSession session(socket, timeout);
    session.SetAccount(config.account);
    return session.CheckServer(config.server, observer, error);
}

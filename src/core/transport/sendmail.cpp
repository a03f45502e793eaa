#include "transport/sendmail.h"

#include "transport/mailaddress.h"
#include "transport/mailcomposer.h"
#include "transport/posixsocket.h"
#include "transport/smtpsession.h"

#include <algorithm>

bool SendMail(const CTransportConfig& config, const std::string& recipients, const std::string& subject,
              const std::string& body, const MailAttachments& attachments, CTransportHost* host, std::string* error,
              int* replyCode) {
    CMailComposer composer;
    return SendMail(composer, config, recipients, subject, body, attachments, host, error, replyCode);
}

bool SendMail(CMailComposer& composer, const CTransportConfig& config, const std::string& recipients,
              const std::string& subject, const std::string& body, const MailAttachments& attachments,
              CTransportHost* host, std::string* error, int* replyCode) {
    if (replyCode) *replyCode = 0;
    const std::time_t now = config.clock ? config.clock() : std::time(nullptr);
    std::string envelopeSender;
    std::string envelopeRecipients;
    if (!BuildEnvelope(config.sender, recipients, envelopeSender, envelopeRecipients, error)) return false;
    std::string standardText;
    const ComposedMail mail = ComposeInFormat(config.mailFormat, composer, standardText, config.sender, recipients,
                                              subject, body, attachments, now, host);

    if (config.abortRequested && config.abortRequested()) {
        if (error) *error = "aborted";
        return false;
    }
    const auto timeout = std::max<std::chrono::milliseconds>(config.timeout, std::chrono::seconds(1));
    CPosixSocket socket(timeout, config.abortRequested);
    CSmtpSession session(socket, timeout);
    session.SetAccount(config.account);
    session.SetBeforeData(config.beforeData);
    const bool delivered = session.DeliverMessage(config.server, envelopeSender, envelopeRecipients, mail.text,
                                                  error, mail.cleanLines);
    if (replyCode) *replyCode = session.LastReplyCode();
    return delivered;
}

bool CheckSmtpServer(const CTransportConfig& config,
                     const std::function<void(const std::string& step, const std::string& answer)>& observer,
                     std::string* error) {
    const auto timeout = std::max<std::chrono::milliseconds>(config.timeout, std::chrono::seconds(1));
    CPosixSocket socket(timeout, config.abortRequested);
    CSmtpSession session(socket, timeout);
    session.SetAccount(config.account);
    return session.CheckServer(config.server, observer, error);
}

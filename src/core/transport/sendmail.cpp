#include "transport/sendmail.h"

#include "transport/addresslist.h"
#include "transport/mailcomposer.h"
#include "transport/posixsocket.h"
#include "transport/smtpsession.h"

#include <algorithm>

bool SendMail(const CTransportConfig& config, const std::string& recipients, const std::string& subject,
              const std::string& body, const MailAttachments& attachments, CTransportHost* host, std::string* error,
              const MailExtras* extras) {
    CMailComposer composer;
    return SendMail(composer, config, recipients, subject, body, attachments, host, error, extras);
}

bool SendMail(CMailComposer& composer, const CTransportConfig& config, const std::string& recipients,
              const std::string& subject, const std::string& body, const MailAttachments& attachments,
              CTransportHost* host, std::string* error, const MailExtras* extras) {
    const std::time_t now = config.clock ? config.clock() : std::time(nullptr);
    const std::string& message =
        composer.Compose(config.sender, recipients, subject, body, attachments, now, host, extras);

    if (config.abortRequested && config.abortRequested()) {
        if (error) *error = "aborted";
        return false;
    }
    const auto timeout = std::max<std::chrono::milliseconds>(config.timeout, std::chrono::seconds(1));
    CPosixSocket socket(timeout, config.abortRequested);
    CSmtpSession session(socket, timeout);
    return session.DeliverMessage(config.server, config.sender, EnvelopeRecipients(recipients, extras), message, error,
                                  composer.CleanLines());
}

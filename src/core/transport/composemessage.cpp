/*
 * Wraps a composer that lives for one call, so no file lines are kept from one mail to the next,
 * and cuts attachment names out of paths.
 */
#include "transport/composemessage.h"

#include "transport/mailcomposer.h"

std::string AttachmentBaseName(const std::string& path) {
    // Either slash counts, whichever comes last: "C:\docs/a.txt" gives "a.txt".
    const auto slash = path.find_last_of("\\/");
    if (slash != std::string::npos) return path.substr(slash + 1);
    const auto colon = path.find(':');
    // Reached only without a slash: "C:a.txt" gives "a.txt".
    if (colon != std::string::npos) return path.substr(colon + 1);
    return path;
}

std::string ComposeMessage(const std::string& sender, const std::string& recipients, const std::string& subject,
                           const std::string& body, const MailAttachments& attachments, std::time_t when,
                           CTransportHost* host, const MailExtras* extras) {
    CMailComposer composer;
    (void)composer.Compose(sender, recipients, subject, body, attachments, when, host, extras);
    return composer.TakeMessage();
}

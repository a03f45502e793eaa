#include "transport/mailform.h"

#include "text/utf8.h"
#include "transport/mailcomposer.h"
#include "transport/standardcomposer.h"
#include "transport/standardpieces.h"

MailFormat MailFormatFromSetting(int value)
{
    // Values such as 0, 2 or -1 all select the classic form.
    return value == 1 ? MailFormat::Standard : MailFormat::Classic;
}

bool ParseMailFormatName(std::string_view name, MailFormat& format)
{
    if (name == "classic") {
        format = MailFormat::Classic;
        return true;
    }
    if (name == "standard") {
        format = MailFormat::Standard;
        return true;
    }
    // `format` keeps its earlier value here; matching is exact, so "Standard" ends up here too.
    return false;
}

bool ClassicFormAltersText(std::string_view text)
{
    return !IsAscii(text);
}

ComposedMail ComposeInFormat(MailFormat format, CMailComposer& classic, std::string& standardText,
                             const std::string& sender, const std::string& recipients, const std::string& subject,
                             const std::string& body, const MailAttachments& attachments, std::time_t when,
                             CTransportHost* host, bool eightBitMime, const MailExtras* extras)
{
    if (format == MailFormat::Standard) {
        standardText =
            ComposeStandardMessage(sender, recipients, subject, body, attachments, when, host, eightBitMime, extras);
        // The result refers to `standardText` itself, and with no clean ranges no stretch is
        // exempt from the scan.
        return ComposedMail{standardText, {}};
    }
    const std::string& text = classic.Compose(sender, recipients, subject, body, attachments, when, host, extras);
    return ComposedMail{text, classic.CleanLines()};
}

ComposedPieces ComposeInFormatPieces(MailFormat format, CMailComposer& classic, std::string& standardText,
                                     const std::string& sender, const std::string& recipients,
                                     const std::string& subject, const std::string& body,
                                     const MailAttachments& attachments, std::time_t when, CTransportHost* host,
                                     bool eightBitMime, const MailExtras* extras)
{
    if (format == MailFormat::Standard) {
        std::size_t bodyOffset = 0;
        if (ComposeStandardAroundBody(sender, recipients, subject, body, attachments, when, host, eightBitMime, extras,
                                      standardText, &bodyOffset)) {
            const std::string_view around(standardText);
            if (bodyOffset == std::string::npos)
                return ComposedPieces{{around, {}, {}}, {}};
            return ComposedPieces{{around.substr(0, bodyOffset), body, around.substr(bodyOffset)}, {}};
        }
        const ComposedMail mail = ComposeInFormat(format, classic, standardText, sender, recipients, subject, body,
                                                  attachments, when, host, eightBitMime, extras);
        return ComposedPieces{{mail.text, {}, {}}, mail.cleanLines};
    }
    return ComposedPieces{classic.ComposeAroundBody(sender, recipients, subject, body, attachments, when, host, extras),
                          classic.CleanLines()};
}

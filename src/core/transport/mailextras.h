#pragma once

#include <string>

// The optional addressing and HTML part of one mail, already expanded for its record. An empty
// value adds nothing, so a mail without any of them keeps the bytes and the envelope it had before.
struct MailExtras {
    std::string cc;       // a "Cc:" header line, and its addresses envelope recipients
    std::string bcc;      // envelope recipients only: never a header line
    std::string replyTo;  // a "Reply-To:" header line
    // The body as HTML: the standard form sends it beside the plain text in multipart/alternative;
    // the classic form has no such part and leaves it out (kHtmlNeedsStandardForm says so).
    std::string htmlBody;

    [[nodiscard]] bool IsEmpty() const { return cc.empty() && bcc.empty() && replyTo.empty() && htmlBody.empty(); }
};

// Shown once before a classic run of a mailing that asks for the HTML part.
inline constexpr const char* kHtmlNeedsStandardForm =
    "\"Send as HTML too\" applies to the standard mail form only (Options, Mail Format); "
    "the classic form sends these mails as plain text.";

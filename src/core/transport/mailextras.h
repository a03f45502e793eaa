#pragma once

#include <string>

// The optional addressing of one mail, already expanded for its record. An empty value adds
// nothing, so a mail without any of them keeps the bytes and the envelope it had before.
struct MailExtras {
    std::string cc;       // a "Cc:" header line, and its addresses envelope recipients
    std::string bcc;      // envelope recipients only: never a header line
    std::string replyTo;  // a "Reply-To:" header line

    [[nodiscard]] bool IsEmpty() const { return cc.empty() && bcc.empty() && replyTo.empty(); }
};

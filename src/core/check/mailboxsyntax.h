#pragma once

#include <string>
#include <string_view>

// RFC 5321 4.1.2 syntax of one mailbox ("local-part@domain" or "local-part@[address-literal]"),
// with the length limits of 4.5.3.1 (local part 64, domain 255 octets). No look-up is made.
[[nodiscard]] bool IsMailboxSyntaxValid(std::string_view mailbox);

// One recipient as a record may give it: a bare mailbox, "<mailbox>", or a display name before
// "<mailbox>" ("Ann <ann@example.com>", whose blanks the send loop has already removed).
// Returns true and the mailbox in *mailbox (when given) when the mailbox part is valid; false
// with a short reason in *problem (when given) otherwise.
[[nodiscard]] bool ParseRecipient(std::string_view recipient, std::string* mailbox, std::string* problem);

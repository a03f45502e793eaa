#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MailExtras;

// The bare addresses of a header-style address list such as
//   Ann <ann@example.com>, "Doe, Bob" <bob@example.com>; carl@example.com
// Entries are separated by "," or ";" outside double quotes and angle brackets; an entry with an
// angle bracket gives what stands inside it, any other entry its blank-separated words. Empty
// entries are skipped. Never fails: an unclosed quote or bracket runs to the end of the list.
[[nodiscard]] std::vector<std::string> ListAddresses(std::string_view list);

// The envelope recipients for a mail to `recipients` (the record's address list as the SMTP
// session takes it) with `extras`: `recipients` followed by the addresses of extras->cc and
// extras->bcc, each once (compared without regard to letter case), joined by single blanks.
// With no recipients, or no extras, `recipients` unchanged: Cc and Bcc never stand in for a
// record's missing address.
[[nodiscard]] std::string EnvelopeRecipients(const std::string& recipients, const MailExtras* extras);

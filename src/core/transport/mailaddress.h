#pragma once

#include <string>
#include <string_view>
#include <vector>

// Addresses as users write them: a bare "news@example.org", or with a display name,
// "Ada Sender <news@example.org>" or "\"Sender, Ada\" <news@example.org>" (RFC 5322 3.4).

struct CMailbox {
    std::string displayName;  // unquoted; empty when the text has none
    std::string address;      // what goes between the angle brackets of MAIL FROM and RCPT TO
};

// One mailbox: with an angle bracket, the address is the text inside it (to the next ">", or
// to the end when none follows) and the display name the text before it, trimmed and with its
// quotes and quoting backslashes removed. Without one, the whole text, trimmed, is the address.
[[nodiscard]] CMailbox ParseMailbox(std::string_view text);

// The mailboxes of a recipient list. A list without angle brackets or quotes splits exactly as
// SplitRecipients does (runs of space, comma, LF, TAB and CR; an empty first address when the
// list starts with one). Otherwise entries are split at commas, LFs and CRs outside quotes and
// angle brackets; an entry holding "<" is one mailbox (bare addresses written before its display
// name, words holding "@", are mailboxes of their own, as is anything after its ">"), any other
// entry splits at blanks into bare addresses. Empty entries are dropped.
[[nodiscard]] std::vector<CMailbox> ParseRecipientList(std::string_view list);

// True when address can stand between the angle brackets of an SMTP command without changing
// the command: no "<", ">", blank, control character or DEL, so it cannot close the path early
// and add parameters of its own (RFC 5321 4.1.2). The empty address is allowed.
[[nodiscard]] bool IsEnvelopeSafe(std::string_view address);

// The recipient field of a record with its spaces removed, as the send loop hands it on. In the
// display-name form (the text holds "<" or a quote) only the spaces inside angle brackets go,
// so the names keep theirs.
[[nodiscard]] std::string RemoveAddressSpaces(std::string text);

// The address for MAIL FROM (of sender) and the addresses for RCPT TO (of recipients, see
// ParseRecipientList, joined by blanks as CSmtpSession splits them). Returns false, with the
// reason in *error (when given), when the sender holds a line break or an address is not
// IsEnvelopeSafe: such a mail is refused before any connection is made.
[[nodiscard]] bool BuildEnvelope(std::string_view sender, std::string_view recipients, std::string& envelopeSender,
                                 std::string& envelopeRecipients, std::string* error = nullptr);

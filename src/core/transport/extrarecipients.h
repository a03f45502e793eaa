#pragma once

#include <string>

struct MailExtras;

// Adds the Cc and Bcc addresses of `extras` (may be null) to `envelopeRecipients`, the blank-joined
// RCPT TO addresses that BuildEnvelope made of the record's recipients. Each list is read as a
// recipient list (ParseRecipientList: display names allowed, entries separated by commas or
// blanks); an address already in the envelope (compared without regard to letter case) is not
// added again, and empty ones are dropped. With no recipients nothing is added: Cc and Bcc never
// stand in for a record's missing address.
// Returns false, with the reason in *error (when given), when an address is not IsEnvelopeSafe;
// `envelopeRecipients` is then unspecified and the mail must not be sent.
[[nodiscard]] bool AddExtraRecipients(std::string& envelopeRecipients, const MailExtras* extras,
                                      std::string* error = nullptr);

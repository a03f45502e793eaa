/*
 * Widens an envelope that already has recipients: the Cc list is read first, then Bcc, and an
 * address is appended only after the checks for empty, unsafe and duplicate entries. The list of
 * known addresses grows together with the envelope.
 */
#include "transport/extrarecipients.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "transport/mailaddress.h"
#include "transport/mailextras.h"
#include "transport/smtpsession.h"

namespace {

// Folds A to Z alone, whatever the locale, so bytes of non-ASCII characters must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameAddress(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

bool AddExtraRecipients(std::string& envelopeRecipients, const MailExtras* extras, std::string* error) {
    if (!extras || envelopeRecipients.empty() || (extras->cc.empty() && extras->bcc.empty())) return true;
    std::vector<std::string> known = SplitRecipients(envelopeRecipients);
    for (const std::string* list : {&extras->cc, &extras->bcc}) {
        for (CMailbox& box : ParseRecipientList(*list)) {
            if (box.address.empty()) continue;
            if (!IsEnvelopeSafe(box.address)) {
                if (error) *error = "the copy address '" + box.address + "' holds a character no address may hold";
                return false;
            }
            if (std::any_of(known.begin(), known.end(),
                            [&box](const std::string& address) { return SameAddress(address, box.address); }))
                continue;
            envelopeRecipients += ' ';
            envelopeRecipients += box.address;
            // Remembering it here keeps an address named in both Cc and Bcc to one entry. The move
            // comes last because the append still reads the text.
            known.push_back(std::move(box.address));
        }
    }
    return true;
}

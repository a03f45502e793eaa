/*
 * Takes header-style address lists apart and merges copy recipients into the envelope list.
 * ListAddresses finds the separators and hands each entry to AddEntry, which takes the bracketed
 * part or falls back to AddWords. EnvelopeRecipients runs that over Cc and Bcc and appends what
 * SameAddress does not find among the recipients already known.
 */
#include "transport/addresslist.h"

#include <algorithm>

#include "transport/mailextras.h"
#include "transport/smtpsession.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void AddWords(std::string_view entry, std::vector<std::string>& out) {
    std::size_t i = 0;
    while (i < entry.size()) {
        while (i < entry.size() && IsBlank(entry[i])) ++i;
        const std::size_t start = i;
        while (i < entry.size() && !IsBlank(entry[i])) ++i;
        if (i > start) out.emplace_back(entry.substr(start, i - start));
    }
}

void AddEntry(std::string_view entry, std::vector<std::string>& out) {
    bool quoted = false;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (entry[i] == '"') quoted = !quoted;
        if (entry[i] == '<' && !quoted) {
            const std::size_t close = entry.find('>', i + 1);
            // Without a closing bracket the count is npos, which substr cuts to the rest of the
            // entry.
            std::string_view inside = entry.substr(i + 1, close == std::string_view::npos ? close : close - i - 1);
            while (!inside.empty() && IsBlank(inside.front())) inside.remove_prefix(1);
            while (!inside.empty() && IsBlank(inside.back())) inside.remove_suffix(1);
            if (!inside.empty()) out.emplace_back(inside);
            // The first unquoted bracket decides the entry: even when it is empty, the words
            // around it are not taken as addresses.
            return;
        }
    }
    AddWords(entry, out);
}

bool SameAddress(std::string_view a, std::string_view b) {
    // The size test must come first, because std::equal reads as many characters from b as a has.
    // Only ASCII letters are folded.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

std::vector<std::string> ListAddresses(std::string_view list) {
    std::vector<std::string> addresses;
    bool quoted = false;
    bool angled = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        // A quote inside angle brackets does not toggle the state, so it cannot hide the closing
        // bracket.
        if (c == '"' && !angled)
            quoted = !quoted;
        else if (c == '<' && !quoted)
            angled = true;
        else if (c == '>' && !quoted)
            angled = false;
        else if ((c == ',' || c == ';') && !quoted && !angled) {
            AddEntry(list.substr(start, i - start), addresses);
            start = i + 1;
        }
    }
    // The last entry has no separator after it. When the list is empty or ends in one, start
    // equals the size and substr gives an empty entry, which adds nothing.
    AddEntry(list.substr(start), addresses);
    return addresses;
}

std::string EnvelopeRecipients(const std::string& recipients, const MailExtras* extras) {
    if (!extras || recipients.empty() || (extras->cc.empty() && extras->bcc.empty())) return recipients;
    std::vector<std::string> envelope = SplitRecipients(recipients);
    // Starts from the original text, so the recipients keep their own spacing, order and
    // duplicates; the split copy serves only for comparing.
    std::string joined = recipients;
    for (const std::string* list : {&extras->cc, &extras->bcc}) {
        for (std::string& address : ListAddresses(*list)) {
            if (std::any_of(envelope.begin(), envelope.end(),
                            [&address](const std::string& known) { return SameAddress(known, address); }))
                continue;
            joined += ' ';
            joined += address;
            // Recording the address drops later repeats, also between Cc and Bcc. The move comes
            // last because it gives up the text just appended.
            envelope.push_back(std::move(address));
        }
    }
    return joined;
}

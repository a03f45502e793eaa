/*
 * Turns addresses as typed into the bare ones an SMTP dialogue needs. BuildEnvelope passes the
 * sender through ParseMailbox and the recipients through ParseRecipientList, and checks the
 * results with IsEnvelopeSafe. ParseRecipientList hands a plain list to SplitRecipients; a list
 * with names or quotes is cut into entries, which AddEntry breaks into mailboxes.
 * RemoveAddressSpaces chooses between the same two forms. Quote and bracket state lives in local
 * flags, so nothing carries over between calls.
 */
#include "transport/mailaddress.h"

#include <algorithm>

#include "transport/smtpsession.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// One "<" or quote anywhere switches the whole text to the display-name rules, bare addresses in
// it included.
bool HasDisplayNameForm(std::string_view text)
{
    return text.find_first_of("<\"") != std::string_view::npos;
}

// A phrase without its quotes and the backslashes that quote a character inside them.
std::string Unquoted(std::string_view phrase)
{
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        const char c = phrase[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && quoted && i + 1 < phrase.size()) {
            out.push_back(phrase[++i]);
        } else {
            out.push_back(c);
        }
    }
    // Trimming after the quotes are gone also drops blanks that stood just inside them: "\" Ada
    // \"" gives "Ada".
    return std::string(Trimmed(out));
}

// The position of the first c in text outside quotes, or npos.
std::size_t FindUnquoted(std::string_view text, char c, std::size_t from = 0)
{
    bool quoted = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\' && quoted) {
            // Steps over the escaped character, so \" inside a quoted name does not end the
            // quotes.
            ++i;
        } else if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == c && !quoted) {
            return i;
        }
    }
    return std::string_view::npos;
}

void AddBareAddresses(std::string_view text, std::vector<CMailbox>& out)
{
    std::size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && IsBlank(text[start]))
            ++start;
        std::size_t end = start;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        if (end > start)
            out.push_back(CMailbox{"", std::string(text.substr(start, end - start))});
        start = end;
    }
}

// Takes one entry already cut at its separators and appends its mailboxes in the order written.
void AddEntry(std::string_view entry, std::vector<CMailbox>& out)
{
    entry = Trimmed(entry);
    if (entry.empty())
        return;
    const std::size_t open = FindUnquoted(entry, '<');
    if (open == std::string_view::npos) {
        AddBareAddresses(entry, out);
        return;
    }
    std::string_view phrase = entry.substr(0, open);
    // "ann@example.org Ada <ada@example.org>": the words up to the last one with "@" are
    // addresses written without a name.
    const std::size_t lastAt = FindUnquoted(phrase, '@') == std::string_view::npos ? std::string_view::npos
                                                                                  : phrase.rfind('@');
    if (lastAt != std::string_view::npos && FindUnquoted(phrase, '"') == std::string_view::npos) {
        std::size_t wordEnd = lastAt;
        while (wordEnd < phrase.size() && !IsBlank(phrase[wordEnd]))
            ++wordEnd;
        AddBareAddresses(phrase.substr(0, wordEnd), out);
        phrase.remove_prefix(wordEnd);
    }
    const std::size_t close = entry.find('>', open + 1);
    const std::string_view address = entry.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                            : close - open - 1);
    out.push_back(CMailbox{Unquoted(phrase), std::string(Trimmed(address))});
    if (close != std::string_view::npos)
        AddEntry(entry.substr(close + 1), out);
}

}  // namespace

CMailbox ParseMailbox(std::string_view text)
{
    text = Trimmed(text);
    const std::size_t open = FindUnquoted(text, '<');
    if (open == std::string_view::npos)
        return CMailbox{"", std::string(text)};
    const std::size_t close = text.find('>', open + 1);
    const std::string_view address =
        text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    return CMailbox{Unquoted(text.substr(0, open)), std::string(Trimmed(address))};
}

std::vector<CMailbox> ParseRecipientList(std::string_view list)
{
    std::vector<CMailbox> boxes;
    if (!HasDisplayNameForm(list)) {
        // An empty first address from SplitRecipients is passed on here, while the other form
        // drops empty entries.
        for (std::string& address : SplitRecipients(std::string(list)))
            boxes.push_back(CMailbox{"", std::move(address)});
        return boxes;
    }
    bool quoted = false;
    bool inAngle = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        // The comma supplied one past the end closes the last entry, so no extra step follows the
        // loop.
        const char c = i < list.size() ? list[i] : ',';
        if (quoted && c == '\\') {
            ++i;
            continue;
        }
        // A quote inside angle brackets is plain text, so a stray one there cannot hide the ">"
        // that closes them.
        if (c == '"' && !inAngle)
            quoted = !quoted;
        else if (c == '<' && !quoted)
            inAngle = true;
        else if (c == '>' && !quoted)
            inAngle = false;
        else if ((c == ',' || c == '\n' || c == '\r') && !quoted && !inAngle) {
            AddEntry(list.substr(start, i - start), boxes);
            start = i + 1;
        }
    }
    return boxes;
}

bool IsEnvelopeSafe(std::string_view address)
{
    return std::none_of(address.begin(), address.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; the cast lets UTF-8 bytes pass.
        const auto byte = static_cast<unsigned char>(c);
        return c == '<' || c == '>' || c == ' ' || byte < 0x20 || byte == 0x7F;
    });
}

std::string RemoveAddressSpaces(std::string text)
{
    if (!HasDisplayNameForm(text)) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    }
    std::string out;
    out.reserve(text.size());
    bool quoted = false;
    bool inAngle = false;
    for (char c : text) {
        if (c == '"' && !inAngle)
            quoted = !quoted;
        else if (c == '<' && !quoted)
            inAngle = true;
        else if (c == '>' && !quoted)
            inAngle = false;
        if (c == ' ' && inAngle)
            continue;
        out.push_back(c);
    }
    return std::string(Trimmed(out));
}

bool BuildEnvelope(std::string_view sender, std::string_view recipients, std::string& envelopeSender,
                   std::string& envelopeRecipients, std::string* error)
{
    // A line break would let the value add commands of its own to the dialogue.
    if (sender.find_first_of("\r\n") != std::string_view::npos) {
        if (error)
            *error = "the sender address contains a line break";
        return false;
    }
    // Parsing trims the ends and drops the display name, so a line break there would no longer
    // show in the address; the raw text has to be checked before this.
    envelopeSender = ParseMailbox(sender).address;
    if (!IsEnvelopeSafe(envelopeSender)) {
        if (error)
            *error = "the sender address '" + envelopeSender + "' holds a character no address may hold";
        return false;
    }
    // Line breaks are not refused up front here, since between recipients they are separators. On
    // failure this holds the addresses accepted so far.
    envelopeRecipients.clear();
    bool first = true;
    for (const CMailbox& box : ParseRecipientList(recipients)) {
        if (!IsEnvelopeSafe(box.address)) {
            if (error)
                *error = "the recipient address '" + box.address + "' holds a character no address may hold";
            return false;
        }
        if (!first)
            envelopeRecipients += ' ';
        envelopeRecipients += box.address;
        first = false;
    }
    return true;
}

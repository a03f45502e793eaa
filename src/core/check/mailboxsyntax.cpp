/*
 * Judges by syntax alone whether a text can be used as a mail address. ParseRecipient takes an
 * optional display name and angle brackets off an entry and passes the rest to
 * IsMailboxSyntaxValid, which splits it at the last "@". The left side must then be a dot-string
 * or a quoted string, the right side a domain name or a bracketed address literal. The helpers for
 * these forms keep no state and answer only true or false; the reason given to the user is chosen
 * in ParseRecipient.
 */
#include "check/mailboxsyntax.h"

#include <arpa/inet.h>

namespace {

bool IsAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// RFC 5322 3.2.3 atext, which RFC 5321 uses for the atoms of a dot-string.
bool IsAtext(unsigned char c)
{
    if (IsAlpha(c) || IsDigit(c))
        return true;
    for (const char* p = "!#$%&'*+-/=?^_`{|}~"; *p; ++p) {
        if (c == static_cast<unsigned char>(*p))
            return true;
    }
    return false;
}

// Atoms joined by single dots: "a.b" passes, while ".a", "a." and "a..b" fail.
bool IsDotString(std::string_view text)
{
    if (text.empty() || text.front() == '.' || text.back() == '.')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '.') {
            // Reading one past i stays in range because a text ending in a dot was turned away
            // above.
            if (text[i + 1] == '.')
                return false;
        } else if (!IsAtext(c)) {
            return false;
        }
    }
    return true;
}

// Quoted-string: qtextSMTP is %d32-33 / %d35-91 / %d93-126, quoted-pairSMTP is "\" %d32-126.
bool IsQuotedString(std::string_view text)
{
    // The length test comes first, since a lone quote character is both front and back of its
    // text.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            // A backslash right before the final quote would escape it and leave the string
            // unclosed, as in "a\" with both quotes counted: size 4, backslash at i = 2, and 2 + 2
            // >= 4.
            if (i + 2 >= text.size())
                return false;
            const auto next = static_cast<unsigned char>(text[++i]);
            if (next < 32 || next > 126)
                return false;
        } else if (c < 32 || c > 126 || c == '"') {
            return false;
        }
    }
    return true;
}

// sub-domain = Let-dig [Ldh-str]: letters, digits and inner hyphens.
bool IsDomain(std::string_view text)
{
    if (text.empty() || text.size() > 255)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('.', start);
        const std::string_view label = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Empty labels fail here too, which covers a leading dot, a trailing dot and two dots in a
        // row.
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        for (const char c : label) {
            const auto u = static_cast<unsigned char>(c);
            if (!IsAlpha(u) && !IsDigit(u) && u != '-')
                return false;
        }
        if (end == std::string_view::npos)
            return true;
        // After a trailing dot, start equals the size; substr then gives an empty label, which the
        // next round rejects.
        start = end + 1;
    }
}

bool IsIpv4Literal(std::string_view text)
{
    int parts = 0;
    std::size_t i = 0;
    // The bound includes the size itself so that a trailing dot gets one more round: "1.2.3."
    // comes back with no digits left and fails.
    while (i <= text.size()) {
        int value = 0;
        std::size_t digits = 0;
        // Reading stops after four digits, so value never exceeds 9999 and cannot overflow, yet a
        // fourth digit is still seen and rejected below.
        while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i])) && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (i == text.size())
            break;
        if (text[i] != '.')
            return false;
        ++i;
    }
    // Shorter and longer dotted forms end up here as well: "1.2.3" gives 3 parts and "1.2.3.4.5"
    // gives 5.
    return parts == 4;
}

// address-literal = "[" ( IPv4 / "IPv6:" IPv6 / Standardized-tag ":" 1*dcontent ) "]"
bool IsAddressLiteral(std::string_view text)
{
    // At least one character must stand between the brackets.
    if (text.size() < 3 || text.front() != '[' || text.back() != ']')
        return false;
    const std::string_view inner = text.substr(1, text.size() - 2);
    if (IsIpv4Literal(inner))
        return true;
    const std::size_t colon = inner.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const std::string_view tag = inner.substr(0, colon);
    const std::string_view content = inner.substr(colon + 1);
    if (tag == "IPv6") {
        // inet_pton takes a null-terminated string, which a string view does not promise, hence
        // the copy.
        const std::string address(content);
        in6_addr parsed {};
        return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
    }
    // The tag follows the rules of a single domain label, so IsDomain is reused and dots, which it
    // would accept, are ruled out separately.
    if (!IsDomain(tag) || tag.find('.') != std::string_view::npos || content.empty())
        return false;
    for (const char c : content) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 33 || u > 126 || u == '[' || u == '\\' || u == ']')
            return false;
    }
    return true;
}

// Returns false in every case, so a caller can set the reason and leave in one statement. A null
// problem is accepted.
bool Fail(std::string* problem, const char* text)
{
    if (problem)
        *problem = text;
    return false;
}

}  // namespace

bool IsMailboxSyntaxValid(std::string_view mailbox)
{
    // The local part may be quoted and hold "@", so the domain starts after the last one.
    const std::size_t at = mailbox.rfind('@');
    if (at == std::string_view::npos)
        return false;
    const std::string_view local = mailbox.substr(0, at);
    const std::string_view domain = mailbox.substr(at + 1);
    // For a quoted local part the two quotes count towards the 64.
    if (local.empty() || local.size() > 64)
        return false;
    if (!IsDotString(local) && !IsQuotedString(local))
        return false;
    return domain.front() == '[' ? IsAddressLiteral(domain) : IsDomain(domain);
}

bool ParseRecipient(std::string_view recipient, std::string* mailbox, std::string* problem)
{
    if (recipient.empty())
        return Fail(problem, "empty address");
    std::string_view bare = recipient;
    const std::size_t open = recipient.find('<');
    if (open != std::string_view::npos) {
        // The one "<" must be matched by a ">" at the very end. This also keeps the length below
        // from wrapping, because at least one character follows the "<".
        if (recipient.back() != '>' || recipient.find('<', open + 1) != std::string_view::npos)
            return Fail(problem, "malformed address");
        bare = recipient.substr(open + 1, recipient.size() - open - 2);
        if (bare.find('>') != std::string_view::npos)
            return Fail(problem, "malformed address");
    } else if (recipient.find('>') != std::string_view::npos) {
        return Fail(problem, "malformed address");
    }
    if (!IsMailboxSyntaxValid(bare))
        return Fail(problem, bare.find('@') == std::string_view::npos ? "malformed address (no \"@\")" : "malformed address");
    // The mailbox is written only on success and the problem only on failure; the other string
    // keeps its old value.
    if (mailbox)
        *mailbox = std::string(bare);
    return true;
}

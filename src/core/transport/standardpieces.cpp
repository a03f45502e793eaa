#include "transport/standardpieces.h"

#include "text/utf8.h"
#include "transport/standardcomposer.h"

#include <random>

namespace {

constexpr std::size_t kMinBodySize = 64 * 1024;  // below this a copy costs less than a second look
constexpr std::size_t kMaxLineLength = 998;      // RFC 5322 2.1.1, without the CR LF

// A token no mail holds by chance; its letters and digits pass every step of the form unchanged.
std::string Marker() {
    std::random_device device;
    std::string marker = "QuilleryBody";
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        const unsigned value = device();
        for (int shift = 0; shift < 32; shift += 4) marker.push_back(kDigits[(value >> shift) & 0x0F]);
    }
    return marker;
}

}  // namespace

bool GoesOutAsItIsInStandardForm(std::string_view body) {
    if (body.size() < kMinBodySize || !IsAscii(body) || body.find("=_quillery_") != std::string_view::npos)
        return false;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\0' || c == '\n') return false;  // an LF here has no CR before it
        if (c != '\r') continue;
        if (i + 1 == body.size() || body[i + 1] != '\n' || i - lineStart > kMaxLineLength) return false;
        lineStart = i + 2;
        ++i;
    }
    return body.size() - lineStart <= kMaxLineLength;
}

bool ComposeStandardAroundBody(const std::string& sender, const std::string& recipients, const std::string& subject,
                               const std::string& body, const MailAttachments& attachments, std::time_t when,
                               CTransportHost* host, bool eightBitMime, const MailExtras* extras, std::string& around,
                               std::size_t* bodyOffset) {
    if (!GoesOutAsItIsInStandardForm(body)) return false;
    // The stand-in ends as the body does, so the form closes the part after it alike; being short
    // ASCII it takes the body's encoding and charset, and its lines end in CR LF as the body's do.
    const bool endsLine = body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0;
    const std::string marker = Marker();
    const std::string standIn = marker + (endsLine ? "\r\n" : "");
    around = ComposeStandardMessage(sender, recipients, subject, standIn, attachments, when, host, eightBitMime, extras);
    const std::size_t at = around.find(marker);
    if (at != std::string::npos && around.compare(at, standIn.size(), standIn) == 0 &&
        around.find(marker, at + 1) == std::string::npos) {
        around.erase(at, standIn.size());
        *bodyOffset = at;
        return true;
    }
    // Some other text of the mail holds it too: the mail is made whole, its notices shown once.
    around = ComposeStandardMessage(sender, recipients, subject, body, attachments, when, nullptr, eightBitMime, extras);
    *bodyOffset = std::string::npos;
    return true;
}

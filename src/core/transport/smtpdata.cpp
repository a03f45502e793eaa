#include "transport/smtpdata.h"

namespace {

bool IsLineByte(unsigned char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string ToSmtpData(const std::string& message) {
    const std::size_t length = message.size();
    const std::size_t headerEnd = message.find("\r\n\r\n");
    std::string out;
    out.reserve(length + length / 32 + 8);

    // The text starts a line: RFC 5321 4.5.2 doubles a period there too, or a mail starting with
    // ".\r\n" would end at once.
    char previous = '\n';
    std::size_t i = 0;
    while (i < length) {
        const char c = message[i];
        if (c == '\r') {
            if (headerEnd != std::string::npos && i < headerEnd && i + 2 < length && message[i + 1] == '\r' &&
                message[i + 2] == '\n') {
                i += 3;
                previous = '\n';
                continue;
            }
            if (previous != '\r') out += '\r';
        } else if (c == '\n') {
            // RFC 5321 2.3.8: a bare LF is no line end on the wire; servers refuse it or never
            // see the end of data after it.
            if (previous != '\r') out += '\r';
            out += '\n';
        } else if (c == '.' && previous == '\n') {
            out += "..";  // RFC 5321 4.5.2: a line starting with a period gets one more
        } else {
            // Copy the run up to the next line byte in one go; only its first byte can follow an LF.
            std::size_t end = i + 1;
            while (end < length && !IsLineByte(static_cast<unsigned char>(message[end]))) ++end;
            out.append(message, i, end - i);
            previous = message[end - 1];
            i = end;
            continue;
        }
        previous = c;
        ++i;
    }
    out += (length > 0 && message[length - 1] == '\n') ? ".\r\n" : "\r\n.\r\n";
    return out;
}

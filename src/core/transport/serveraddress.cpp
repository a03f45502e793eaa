/*
 * Splits a server setting into host and port by its brackets and colons alone; whether the host
 * makes sense is not checked. The parts are gathered in locals, so a refused setting leaves
 * *address unchanged.
 */
#include "transport/serveraddress.h"

#include <algorithm>

namespace {

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

bool IsValidPort(const std::string& port) {
    // Five digits give at most 99999, which keeps std::stoi below within the range of int.
    if (port.empty() || port.size() > 5) return false;
    // std::stoi alone would take "+25" or "25x" as 25.
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const int value = std::stoi(port);
    return value >= 1 && value <= 65535;
}

}  // namespace

bool ParseServerSetting(const std::string& setting, CServerAddress* address, std::string* error) {
    const auto first = setting.find_first_not_of(" \t");
    if (first == std::string::npos) return Fail(error, "no SMTP server is set");
    // For "  mx:25 " first is 2 and the last non-blank is 6, so 5 characters remain.
    const std::string text = setting.substr(first, setting.find_last_not_of(" \t") - first + 1);

    std::string host;
    std::string port;
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) return Fail(error, "missing ']' in SMTP server \"" + text + "\"");
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return Fail(error, "unexpected text after ']' in SMTP server \"" + text + "\"");
            port = rest.substr(1);
            if (!IsValidPort(port)) return Fail(error, "invalid port in SMTP server \"" + text + "\"");
        }
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        // An IPv6 literal has at least two colons, so a single one must part host and port. "mx:"
        // fails, as its port is empty.
        const auto colon = text.find(':');
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (!IsValidPort(port)) return Fail(error, "invalid port in SMTP server \"" + text + "\"");
    } else {
        host = text;  // a plain name, or an IPv6 literal written without brackets
    }
    // Reached with an empty host by ":25" and "[]".
    if (host.empty()) return Fail(error, "no host in SMTP server \"" + text + "\"");
    address->host = std::move(host);
    address->port = std::move(port);
    return true;
}

#pragma once

#include <string>

// Where the "SMTP server" setting points: a host and, when the setting names one, a port.
struct CServerAddress {
    std::string host;
    std::string port;  // decimal 1..65535, or empty: try the "smtp" service, then port 25
};

// Splits a server setting of the forms "host", "host:port", "[v6address]", "[v6address]:port"
// or a bare IPv6 literal ("::1", more than one colon and no brackets). Blanks around the setting
// are ignored. Returns false, with a reason in *error when given, for an empty host, an unclosed
// bracket, text after the bracket that is not ":port", or a port that is not 1..65535.
[[nodiscard]] bool ParseServerSetting(const std::string& setting, CServerAddress* address,
                                      std::string* error = nullptr);

#include "transport/dateline.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// tzset() reads the zone again on every call (with TZ unset, a stat of /etc/localtime at the
// least), a measurable share of composing a small mail. The zone is read on the first call and
// again only when TZ has another value than at the last read; localtime_r itself uses what the
// last tzset() read. True when it read the zone now. The caller holds dateGuard.
bool ReadZoneWhenChanged() {
    static bool read = false;
    static std::optional<std::string> lastTz;
    const char* tz = std::getenv("TZ");
    if (read && (tz ? lastTz && *lastTz == tz : !lastTz)) return false;
    tzset();
    read = true;
    lastTz = tz ? std::optional<std::string>(tz) : std::nullopt;
    return true;
}

std::mutex dateGuard;

}  // namespace

std::string FormatZoneOffset(long secondsEastOfUtc) {
    // RFC 5322 3.3: the sign goes first and the digits are those of the absolute offset, so
    // three and a half hours west is "-0330", not "-03-30".
    const char sign = secondsEastOfUtc < 0 ? '-' : '+';
    const long minutes = std::labs(secondsEastOfUtc) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02ld%02ld", sign, (minutes / 60) % 100, minutes % 60);
    return zone;
}

std::string FormatDateLine(std::time_t when) {
    std::string line;
    AppendDateLine(line, when);
    return line;
}

void AppendDateLine(std::string& out, std::time_t when) {
    // The mails of a run mostly share their second: the line of the last one is kept for them.
    static std::time_t lastWhen = 0;
    static std::string lastLine;
    const std::lock_guard<std::mutex> lock(dateGuard);
    // localtime_r need not look at TZ again; a changed TZ counts from the next mail.
    if (!ReadZoneWhenChanged() && !lastLine.empty() && when == lastWhen) {
        out += lastLine;
        return;
    }
    std::tm local{};
    localtime_r(&when, &local);
    char line[96];
    std::snprintf(line, sizeof line, "Date: %s, %.2d %s %.2d %.2d:%.2d:%.2d ", kDayNames[local.tm_wday % 7],
                  local.tm_mday, kMonthNames[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec);
    lastLine = line + FormatZoneOffset(local.tm_gmtoff) + "\r\n";
    lastWhen = when;
    out += lastLine;
}

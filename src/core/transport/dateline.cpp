#include "transport/dateline.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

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
    // localtime_r need not look at TZ again; tzset makes a changed zone count from the next mail.
    tzset();
    std::tm local{};
    localtime_r(&when, &local);
    char line[96];
    std::snprintf(line, sizeof line, "Date: %s, %.2d %s %.2d %.2d:%.2d:%.2d ", kDayNames[local.tm_wday % 7],
                  local.tm_mday, kMonthNames[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return line + FormatZoneOffset(local.tm_gmtoff) + "\r\n";
}

#pragma once

#include <ctime>
#include <string>

// The zone of a Date line for an offset east of UTC in seconds: "+0200", "-0330", "+0000".
// Seconds beyond whole minutes are dropped.
[[nodiscard]] std::string FormatZoneOffset(long secondsEastOfUtc);

// "Date: Tue, 05 Aug 1997 14:03:09 +0200\r\n" for the moment when, in local time with the
// local zone's offset at that moment (the TZ environment variable, daylight saving included).
[[nodiscard]] std::string FormatDateLine(std::time_t when);

#pragma once

#include <ctime>
#include <string>

// The zone of a Date line for an offset east of UTC in seconds: "+0200", "-0330", "+0000".
// Seconds beyond whole minutes are dropped.
[[nodiscard]] std::string FormatZoneOffset(long secondsEastOfUtc);

// "Date: Tue, 05 Aug 1997 14:03:09 +0200\r\n" for the moment when, in local time with the
// local zone's offset at that moment (the TZ environment variable, daylight saving included).
// The zone is read on the first call and again whenever TZ has changed since; a change of
// /etc/localtime while TZ stays unset is seen only by a new process. Safe to call from any thread.
[[nodiscard]] std::string FormatDateLine(std::time_t when);
// The same line appended to `out`, which keeps its buffer.
void AppendDateLine(std::string& out, std::time_t when);

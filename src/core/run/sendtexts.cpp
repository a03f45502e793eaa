#include "run/sendtexts.h"

#include <cstdio>

std::string FormatSendCounters(int sentCount, int failedCount, int attempt)
{
    char buffer[96];
    int length = std::snprintf(buffer, sizeof buffer, "%4d msg. sent %4d msg. failed ", sentCount, failedCount);
    if (attempt > 0) {
        // Only 1, 2 and 3 take their own ending: 21 and 22 read "21th", "22th".
        const char* pattern = attempt == 1 ? "%2dst retry" : attempt == 2 ? "%2dnd retry" : attempt == 3 ? "%2drd retry" : "%2dth retry";
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), pattern, attempt);
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string FormatSendStatus(const std::string& address, int sentCount, int failedCount, int attempt)
{
    return "Sending to " + address + FormatSendCounters(sentCount, failedCount, attempt);
}

std::string FormatSendExceptionMessage(const std::string& address)
{
    return "Error while sending to '" + address + "'.";
}

bool SenderHoldsLineBreak(const std::string& sender)
{
    return sender.find_first_of("\r\n") != std::string::npos;
}

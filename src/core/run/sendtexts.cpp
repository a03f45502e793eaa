#include "run/sendtexts.h"

#include "text/decimal.h"

namespace {

void AppendSendCounters(std::string& text, int sentCount, int failedCount, int attempt)
{
    AppendDecimal(text, sentCount, 4);
    text += " msg. sent ";
    AppendDecimal(text, failedCount, 4);
    text += " msg. failed ";
    if (attempt > 0) {
        AppendDecimal(text, attempt, 2);
        // Only 1, 2 and 3 take their own ending: 21 and 22 read "21th", "22th".
        text += attempt == 1 ? "st retry" : attempt == 2 ? "nd retry" : attempt == 3 ? "rd retry" : "th retry";
    }
}

}  // namespace

std::string FormatSendCounters(int sentCount, int failedCount, int attempt)
{
    std::string text;
    AppendSendCounters(text, sentCount, failedCount, attempt);
    return text;
}

std::string FormatSendStatus(const std::string& address, int sentCount, int failedCount, int attempt)
{
    std::string text = "Sending to " + address;
    AppendSendCounters(text, sentCount, failedCount, attempt);
    return text;
}

std::string FormatSendExceptionMessage(const std::string& address)
{
    return "Error while sending to '" + address + "'.";
}

bool SenderHoldsLineBreak(const std::string& sender)
{
    return sender.find_first_of("\r\n") != std::string::npos;
}

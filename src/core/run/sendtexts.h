#pragma once

#include <string>

// The texts a mailing run shows.
inline constexpr const char* kMessageSent = "Message Sent!";                                             // 32782
inline constexpr const char* kMessageSentNotToAll = "Message sent, but not to all selected destinations.";  // 32794
inline constexpr const char* kErrorWhileSending = "Error while sending the message..";                    // 32796
inline constexpr const char* kNoMutexAvailable = "Could not send the mail (no mutex available).";        // 10005
inline constexpr const char* kSendAborted = "Send aborted at user request";                              // 10006
inline constexpr const char* kProvideRequiredInformation = "Please provide the required information!";
inline constexpr const char* kWaitUntilSendTerminates = "Please wait until the send process terminates";
// A line break in the sender would end the MAIL command early and let the rest pass as further
// commands; such a sender is refused once, before the run.
inline constexpr const char* kSenderHoldsLineBreak = "The sender address must not contain a line break.";

// True when `sender` holds a CR or an LF.
[[nodiscard]] bool SenderHoldsLineBreak(const std::string& sender);

// "%4d msg. sent %4d msg. failed " and, when attempt > 0, the retry ordinal: "%2dst retry" for
// 1, "%2dnd retry" for 2, "%2drd retry" for 3, "%2dth retry" for every other number.
std::string FormatSendCounters(int sentCount, int failedCount, int attempt);

// "Sending to " + address + FormatSendCounters(...).
std::string FormatSendStatus(const std::string& address, int sentCount, int failedCount, int attempt);

// "Error while sending to '" + address + "'.": the Send Exception prompt's message.
std::string FormatSendExceptionMessage(const std::string& address);

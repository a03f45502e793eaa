#pragma once

#include <cstddef>
#include <string>

#include "check/preflight.h"
#include "document/documentdata.h"

class CMailDelivery;
class CTransportHost;

// The test send: the mail of record `recordNumber` (1-based, counting every record; 0 for the
// first active record with text) goes to `testAddress` instead of the record's address, once,
// through `delivery`. No mark, journal or document file is touched. The mail is checked first
// (content, and the test address's syntax); with problems it is not sent unless `force`.
// Returns kExitOk, kExitFailed (not delivered), kExitProblems or kExitUsage.
[[nodiscard]] int RunTestSend(const CDocumentData& document, const MailingCheckInput& checkInput,
                              const std::string& testAddress, std::size_t recordNumber, bool force,
                              CMailDelivery& delivery, CTransportHost& notices);

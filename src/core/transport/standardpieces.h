#pragma once

#include "transport/composemessage.h"

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

class CTransportHost;
struct MailExtras;

// True when the standard form (ComposeStandardMessage) writes `body` byte for byte as it is, and
// it is large enough for that to matter (64 KiB and more): plain ASCII with CR LF line ends only
// (no bare CR, no bare LF), no NUL and no line longer than 998 bytes, so that it goes out 7bit.
// A body holding "=_quillery_" (how the form's boundaries start) does not count either.
[[nodiscard]] bool GoesOutAsItIsInStandardForm(std::string_view body);

// ComposeStandardMessage's mail, the same bytes (its random Message-ID and boundaries aside)
// and notices, without a copy of a large body: for a body that GoesOutAsItIsInStandardForm,
// `around` gets the mail with the body left out at *bodyOffset, so that the text before it, the
// body and the text after it join to the mail, and true is returned. Should the body's place not
// be found for sure, `around` gets the whole mail and *bodyOffset is npos. For any other body
// false, with nothing composed and no notice shown.
[[nodiscard]] bool ComposeStandardAroundBody(const std::string& sender, const std::string& recipients,
                                             const std::string& subject, const std::string& body,
                                             const MailAttachments& attachments, std::time_t when,
                                             CTransportHost* host, bool eightBitMime, const MailExtras* extras,
                                             std::string& around, std::size_t* bodyOffset);

#pragma once

#include <string>

// The bytes to send after DATA for a composed mail, end-of-data mark included.
//
// Inside the header block (before the first CR LF CR LF) a CR CR LF is dropped whole. Elsewhere a
// run of CRs shrinks to one, every bare LF goes out as CR LF, and a "." that starts a line (the
// first one included) is doubled. The stream always ends with CR LF "." CR LF: ".\r\n" is added after a text that ends
// in LF, "\r\n.\r\n" after any other (the empty text included).
[[nodiscard]] std::string ToSmtpData(const std::string& message);

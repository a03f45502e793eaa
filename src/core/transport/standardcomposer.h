#pragma once

#include "transport/composemessage.h"

#include <ctime>
#include <string>

class CTransportHost;
struct MailExtras;

// Builds one mail in the standard form (RFC 5322 with MIME, RFC 2045-2049) from UTF-8 texts:
//   Date (local time at `when`), From (the sender, its display name kept), Subject (unless
//   empty), To (the recipients as ParseRecipientList reads them), a random Message-ID at the
//   sender's domain, X-Mailer, MIME-Version.
//   The body is a text/plain part declaring charset us-ascii, or utf-8 when it holds anything
//   else; its line ends become CR LF. Content-Transfer-Encoding is 7bit for ASCII, 8bit when
//   eightBitMime says the server announced 8BITMIME, else quoted-printable; a line past 998
//   bytes or a NUL always takes quoted-printable.
//   With at least one attachment that can be read, the mail is multipart/mixed (a boundary made
//   for this mail that the body does not hold): the body, then each file in base64 with its
//   content type found from its contents (a text file with its charset), its description and
//   its file name (RFC 2231).
// Header values with non-ASCII text are RFC 2047 encoded words in UTF-8; header lines are
// folded at 78 columns. CR and LF inside header values become blanks. extras (may be null) adds
// Cc and Reply-To, each read as a recipient list; Bcc never appears.
//
// An attachment that cannot be opened as a regular file is skipped after host (may be null)
// has shown "Cannot open: " + path + "\nFile will be skipped!". Never fails otherwise.
[[nodiscard]] std::string ComposeStandardMessage(const std::string& sender, const std::string& recipients,
                                                 const std::string& subject, const std::string& body,
                                                 const MailAttachments& attachments, std::time_t when,
                                                 CTransportHost* host, bool eightBitMime = false,
                                                 const MailExtras* extras = nullptr);

// Empty when the standard form can be composed; else the message that says why not
// ("Cannot compose the standard mail form: " and why its module, opened here at the first call,
// cannot be loaded). Front ends ask before they compose in the standard form, which
// ends the process when the module is missing, as a missing library would at start-up.
[[nodiscard]] std::string StandardFormProblem();

// The content type of a file from its bytes (the system's libmagic database), such as
// "image/png" or "text/plain"; "application/octet-stream" when nothing better is known.
[[nodiscard]] std::string ContentTypeOf(const std::string& bytes);

// The character set of text bytes as libmagic names it ("us-ascii", "utf-8", "iso-8859-1");
// empty when it finds none.
[[nodiscard]] std::string TextCharsetOf(const std::string& bytes);

#pragma once

#include "transport/composemessage.h"
#include "transport/smtpdata.h"

#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CMailComposer;
class CTransportHost;
struct MailExtras;

// The two forms a mail can take, chosen by "Send Options"/"Mail Format".
//   Classic: the program's own composition (ComposeMessage): ISO-8859-1, header values as
//            written, one fixed boundary. What older copies send, byte for byte.
//   Standard: ComposeStandardMessage: UTF-8 declared on every part, encoded header words,
//            a Message-ID, a boundary per mail.
enum class MailFormat { Classic = 0, Standard = 1 };

// The setting's value: 1 is the standard form, anything else the classic one.
[[nodiscard]] MailFormat MailFormatFromSetting(int value);

// "classic" or "standard" (as the command line spells them); false for any other name.
[[nodiscard]] bool ParseMailFormatName(std::string_view name, MailFormat& format);

// Shown once before a classic run whose text is not all ASCII (see ClassicFormAltersText).
inline constexpr const char* kClassicFormWarning =
    "This mailing holds characters outside ASCII. The classic mail form sends them as "
    "ISO-8859-1, mostly without declaring it, and a character ISO-8859-1 cannot hold as \"?\", "
    "so recipients may see \"?\" or wrong characters. The standard mail form (Options, "
    "Mail Format) sends every character as written.";

// True when text would reach a recipient of the classic form altered or undeclared.
[[nodiscard]] bool ClassicFormAltersText(std::string_view text);

// One composed mail: its text and, for ForEachSmtpDataPiece, the stretches that need no scan.
struct ComposedMail {
    const std::string& text;
    std::span<const TextRange> cleanLines;
};

// Composes one mail in `format`: the classic form with `classic` (whose buffers a run reuses),
// the standard form into `standardText`. The returned text lives in one of the two and is valid
// until either is used again. eightBitMime tells whether the server announced 8BITMIME. extras
// (may be null) adds the Cc and Reply-To header lines in either form; Bcc never appears.
[[nodiscard]] ComposedMail ComposeInFormat(MailFormat format, CMailComposer& classic, std::string& standardText,
                                           const std::string& sender, const std::string& recipients,
                                           const std::string& subject, const std::string& body,
                                           const MailAttachments& attachments, std::time_t when,
                                           CTransportHost* host, bool eightBitMime = false,
                                           const MailExtras* extras = nullptr);

// One composed mail as consecutive pieces that join to its text, for ForEachSmtpDataPiece.
struct ComposedPieces {
    std::vector<std::string_view> pieces;
    std::span<const TextRange> cleanLines;  // counted in the joined text
};

// As ComposeInFormat, the same bytes, but the classic form comes as the text before the body,
// the body itself (a view of `body`, unless it had to be converted to ISO-8859-1) and the text
// after it (CMailComposer::ComposeAroundBody), so a large body is not copied into the mail. So
// does the standard form for a body that goes out as it is (ComposeStandardAroundBody, the text
// around it in `standardText`); any other is one piece in `standardText`. Valid as long as
// ComposeInFormat's text, and while `body` lives.
[[nodiscard]] ComposedPieces ComposeInFormatPieces(MailFormat format, CMailComposer& classic,
                                                   std::string& standardText, const std::string& sender,
                                                   const std::string& recipients, const std::string& subject,
                                                   const std::string& body, const MailAttachments& attachments,
                                                   std::time_t when, CTransportHost* host, bool eightBitMime = false,
                                                   const MailExtras* extras = nullptr);

#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

class CTransportHost;
struct MailExtras;

// The attachments of one mail, in order: (description, path) pairs.
using MailAttachments = std::vector<std::pair<std::string, std::string>>;

// The file name a part announces for path: the text after its last "\" or "/"; failing both,
// the text after its first ":"; otherwise the whole path.
[[nodiscard]] std::string AttachmentBaseName(const std::string& path);

// Builds the text of one mail: the header block (Date for the moment when in local time, From,
// Sender, Subject unless subject is empty, To, Cc and Reply-To when extras (may be null) hold them,
// X-Mailer; never Bcc), then either a blank line and the body
// unchanged, or, with at least one attachment entry, a multipart/mixed message whose first part
// is the body and whose further parts are the files in base64.
//
// The texts are UTF-8; the mail holds them in ISO-8859-1 (the charset its multipart form
// declares), a character that ISO-8859-1 cannot hold written as "?".
//
// CR and LF inside header values (sender, recipients, subject, descriptions, base names) become
// blanks, so no value can add a header line. Lines end in CR LF except where the body has bare LFs.
//
// An attachment that cannot be opened as a regular file is skipped after host (may be null)
// has shown "Cannot open: " + path + "\nFile will be skipped!". A read error ends that file's
// data as if the file ended there. Never fails otherwise.
[[nodiscard]] std::string ComposeMessage(const std::string& sender, const std::string& recipients,
                                         const std::string& subject, const std::string& body,
                                         const MailAttachments& attachments, std::time_t when,
                                         CTransportHost* host, const MailExtras* extras = nullptr);

#pragma once

#include <string>
#include <vector>

// The merged message of one record as the Message Preview shows it (no Qt).
struct CMessagePreview {
    std::string subject;
    std::string to;
    std::string body;
    // The text/html part a run would send ("Send as HTML too"), empty when there is none.
    std::string html;
};

// What the preview needs from the document.
struct CMessagePreviewInput {
    std::string subjectTemplate;
    std::string bodyTemplate;
    int lineWidth = 72;
    std::string separator;
    std::string emailFieldName;
    std::vector<std::string> fieldNames;  // the document's non-empty field names
    // The Cc, Bcc and Reply-To templates (CMailingExtras); empty ones are not shown.
    std::string ccTemplate;
    std::string bccTemplate;
    std::string replyToTemplate;
    // "Send as HTML too": the preview carries the HTML part as a run makes it.
    bool sendHtml = false;
};

// Expands the templates for `recordText`. In field mode (e-mail field name, separator, field
// names and record text all non-empty) the subject is expanded and the recipient is the record's
// e-mail value; otherwise the subject stays the unexpanded template and the recipient is the
// whole record text. The body is always expanded (width `lineWidth`; the subject with 1000);
// attachments the body names are listed after it under "Attach:" with their file names and
// descriptions, and the files that per-record attachment tags name but that are missing under
// "Missing:" (a run does not send the record without them). The Cc, Bcc and Reply-To lines, expanded
// as the subject is and trimmed, follow under "Copies:" when any is set. Every blank is removed
// from the recipient. Never fails.
CMessagePreview BuildMessagePreview(const CMessagePreviewInput& input, const std::string& recordText);

// The body as the preview's text box takes it: every LF ends one shown line, whatever CRs
// stand before it (LF, CR LF and CR CR LF each show as a single line break). The CRs before
// each LF are dropped, since the text box breaks the line at a CR of its own.
std::string ToDisplayLineEnds(const std::string& body);

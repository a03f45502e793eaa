#pragma once

#include <string>
#include <vector>

#include "records/fieldmap.h"
#include "template/templateexpander.h"
#include "transport/composemessage.h"
#include "transport/mailextras.h"

class CTemplateFileSource;

// One record's mail before composition.
struct PreparedMail {
    std::string address;  // the recipients, spaces removed
    std::string subject;
    std::string body;
    MailAttachments attachments;  // those of the body's expansion
    MailExtras extras;            // Cc, Bcc, Reply-To expanded like the subject; empty when not set
    // Files that the body's field-form attachment tags named but that cannot be opened. A mail
    // with any must not be sent: see MissingAttachmentError.
    std::vector<std::string> missingAttachments;
};

// The failure text for a mail with missing attachments, "Cannot open attachment: " and the paths
// joined by "; "; empty when none is missing. Deliveries give it as their reason and send nothing.
[[nodiscard]] std::string MissingAttachmentError(const PreparedMail& mail);

// Expands the subject and the body for one record after another, as the send loop does.
//
// Field mode (the e-mail field and the separator are not empty and there is at least one field
// name): the record is split into a field map, the subject and the body are expanded against it
// (the subject at width 1000, the body at `charsPerLine`) and the address is the e-mail field's
// value. Otherwise the body is expanded against an empty map, the subject is used as written and
// the address is the whole record text. The subject is expanded before the body. Every space
// (code 32) is removed from the address, except in display names (RemoveAddressSpaces).
class CMailPreparer {
public:
    static constexpr int kSubjectWidth = 1000;

    // `fieldNames` are the non-empty field names, copied. `files` (not owned, may be null for the
    // real file system) must outlive the preparer.
    CMailPreparer(std::string subjectTemplate, std::string bodyTemplate, std::string emailField,
                  std::string separator, std::vector<std::string> fieldNames, int charsPerLine,
                  CTemplateFileSource* files = nullptr);
    CMailPreparer(const CMailPreparer&) = delete;
    CMailPreparer& operator=(const CMailPreparer&) = delete;

    bool IsFieldMode() const { return m_fieldMode; }

    // From now on the body template is `bodyTemplate`, referenced rather than copied (a large body
    // is then held once): it must outlive the preparer and stay unchanged.
    void UseBodyTemplate(const std::string& bodyTemplate);
    void UseBodyTemplate(std::string&&) = delete;

    // The Cc, Bcc and Reply-To templates of the run (empty ones add nothing). Each is expanded
    // for every record as the subject is, at the subject's width, and trimmed of blanks at both
    // ends; outside field mode each is used as written, as the subject is.
    void SetHeaderTemplates(std::string cc, std::string bcc, std::string replyTo);

    // "Send as HTML too": from now on mail.extras.htmlBody is the body template expanded once
    // more, without line formatting and with every field value made literal Markdown text
    // (AppendMarkdownLiteral), then rendered (MarkdownToHtml). Off by default.
    void SetHtmlPart(bool on);

    // Fills `mail` for the record text.
    void Prepare(const std::string& recordText, PreparedMail& mail);

private:
    std::string m_subjectTemplate;
    std::string m_bodyTemplate;
    std::string m_emailField;
    std::string m_separator;
    std::vector<std::string> m_fieldNames;
    int m_charsPerLine;
    bool m_fieldMode;
    FieldMap m_fields;
    CTemplateExpander m_subjectExpander;
    CTemplateExpander m_bodyExpander;
    struct HeaderTemplate {
        std::string text;
        CTemplateExpander expander;
    };
    CTemplateFileSource* m_pFiles;
    bool m_bHtmlPart = false;
    CTemplateExpander m_htmlExpander;  // reads the same template as m_bodyExpander
    const std::string* m_pBodyTemplate;  // what the body expanders read
    std::string m_htmlMarkdown;
    std::vector<HeaderTemplate> m_headerTemplates;  // Cc, Bcc, Reply-To, once set

    std::string ExpandHeader(HeaderTemplate& header);
};

// Every space (code 32) removed; tabs and other bytes stay.
std::string RemoveSpaces(std::string text);

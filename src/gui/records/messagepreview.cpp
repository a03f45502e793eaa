/*
 * Merges one record into the templates and lays the result out as plain text for the preview.
 * BuildMessagePreview fills a field map from the record, expands subject and body, then appends
 * the attachment, missing-file and copies sections to the body in that order. The copies lines go
 * through HeaderLine, which uses the same map and mode as the subject. ToDisplayLineEnds is a
 * separate last step for whoever shows the body.
 */
#include "records/messagepreview.h"

#include "run/mailpreparer.h"

#include <algorithm>

#include "records/fieldsplit.h"
#include "template/templateexpander.h"
#include "transport/composemessage.h"
#include "transport/mailaddress.h"

namespace {

// The width given to the expander for the subject and for the Cc, Bcc and Reply-To lines, so that
// all of them are expanded alike.
constexpr int kSubjectWidth = 1000;

// What the preview lists for an attachment: what follows the last backslash, else what follows
// the first colon, else the whole path; so a path of this system ("/home/ann/a.pdf") is listed
// whole. The mail itself announces the base name.
std::string PreviewFileNamePart(const std::string& path)
{
    // The backslash is tried first, so "C:\docs\a.pdf" gives "a.pdf" and not "\docs\a.pdf"; the
    // colon rule serves paths such as "C:a.pdf".
    const auto backslash = path.find_last_of('\\');
    if (backslash != std::string::npos)
        return path.substr(backslash + 1);
    const auto colon = path.find(':');
    if (colon != std::string::npos)
        return path.substr(colon + 1);
    return path;
}

// A Cc, Bcc or Reply-To line as a run makes it: expanded like the subject, blanks trimmed.
std::string HeaderLine(const std::string& templateText, bool fieldMode, const FieldMap& fields)
{
    std::string value = templateText;
    if (fieldMode && !templateText.empty()) {
        CTemplateExpander expander;
        expander.SetTemplate(templateText, kSubjectWidth, fields);
        expander.Expand();
        value = expander.GetResult();
    }
    // A template that expands to blanks only ends up empty here, and the caller then leaves its
    // line out.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && blank(value.back()))
        value.pop_back();
    const auto first = std::find_if_not(value.begin(), value.end(), blank);
    return std::string(first, value.end());
}

}  // namespace

CMessagePreview BuildMessagePreview(const CMessagePreviewInput& input, const std::string& recordText)
{
    const bool fieldMode = !input.emailFieldName.empty() && !input.separator.empty() && !input.fieldNames.empty()
                           && !recordText.empty();
    FieldMap fields;
    CTemplateExpander bodyExpander;
    CTemplateExpander subjectExpander;
    bodyExpander.SetTemplate(input.bodyTemplate, input.lineWidth, fields);
    subjectExpander.SetTemplate(input.subjectTemplate, kSubjectWidth, fields);

    CMessagePreview preview;
    if (fieldMode) {
        // Gives every known name an empty entry before the record is split into the map.
        for (const std::string& name : input.fieldNames)
            fields[name].clear();
        BuildFieldMap(fields, input.fieldNames, recordText, input.separator);
        subjectExpander.ClearResult();
        subjectExpander.Expand();
        preview.subject = subjectExpander.GetResult();
        // find, unlike operator[], adds no entry; when the e-mail field is not in the map the
        // recipient stays empty.
        const auto email = fields.find(input.emailFieldName);
        if (email != fields.end())
            preview.to = email->second;
    } else {
        preview.subject = input.subjectTemplate;
        preview.to = recordText;
    }
    // Runs in both modes; without field mode the map is still empty.
    bodyExpander.ClearResult();
    bodyExpander.Expand();
    preview.body = bodyExpander.GetResult();

    // Read only after Expand, since the lists come from expanding the body.
    const CAttachmentList& attachments = bodyExpander.GetAttachments();
    if (!attachments.IsEmpty()) {
        preview.body += "\n\nAttach:\n-------\n";
        for (const CAttachment& attachment : attachments)
            preview.body += PreviewFileNamePart(attachment.path) + "  " + attachment.description + "\n";
    }
    if (!attachments.GetMissing().empty()) {
        preview.body += "\n\nMissing:\n--------\n";
        for (const std::string& path : attachments.GetMissing())
            preview.body += path + "\n";
    }
    std::string copies;
    const std::pair<const char*, const std::string*> lines[] = {
        {"Cc: ", &input.ccTemplate}, {"Bcc: ", &input.bccTemplate}, {"Reply-To: ", &input.replyToTemplate}};
    for (const auto& [label, templateText] : lines) {
        const std::string value = HeaderLine(*templateText, fieldMode, fields);
        if (!value.empty())
            copies += label + value + "\n";
    }
    if (!copies.empty())
        preview.body += "\n\nCopies:\n-------\n" + copies;
    // As a run hands the address on: display names keep their blanks.
    preview.to = RemoveAddressSpaces(std::move(preview.to));
    if (input.sendHtml) {
        // The run's own preparer, so the preview shows the very part a recipient gets.
        CMailPreparer preparer(input.subjectTemplate, input.bodyTemplate, input.emailFieldName, input.separator,
                               input.fieldNames, input.lineWidth);
        // The preparer gets the raw templates and record text, not the strings built above, and
        // only its HTML part is used; the sections appended to the plain body therefore do not
        // appear in it.
        preparer.SetHtmlPart(true);
        PreparedMail mail;
        preparer.Prepare(recordText, mail);
        preview.html = mail.extras.htmlBody;
    }
    return preview;
}

std::string ToDisplayLineEnds(const std::string& body)
{
    std::string shown;
    shown.reserve(body.size());
    for (char c : body) {
        // Only CRs directly before an LF go: "a\r\r\nb" becomes "a\nb", while the CR in "a\rb"
        // stays.
        if (c == '\n')
            while (!shown.empty() && shown.back() == '\r')
                shown.pop_back();
        shown += c;
    }
    return shown;
}

#include "run/mailpreparer.h"

#include <algorithm>

#include "records/fieldsplit.h"
#include "transport/markdownhtml.h"
#include "transport/mailaddress.h"

namespace {

// The preparer gives m_fields every field name once and then only changes the values.
constexpr auto kFixedKeys = CTemplateExpander::FieldKeys::Fixed;

CTemplateExpander MakeExpander(CTemplateFileSource* files)
{
    return files ? CTemplateExpander(*files) : CTemplateExpander();
}

}  // namespace

CMailPreparer::CMailPreparer(std::string subjectTemplate, std::string bodyTemplate, std::string emailField,
                             std::string separator, std::vector<std::string> fieldNames, int charsPerLine,
                             CTemplateFileSource* files)
    : m_subjectTemplate(std::move(subjectTemplate)),
      m_bodyTemplate(std::move(bodyTemplate)),
      m_emailField(std::move(emailField)),
      m_separator(std::move(separator)),
      m_fieldNames(std::move(fieldNames)),
      m_charsPerLine(charsPerLine),
      m_fieldMode(!m_emailField.empty() && !m_separator.empty() && !m_fieldNames.empty()),
      m_subjectExpander(MakeExpander(files)),
      m_bodyExpander(MakeExpander(files)),
      m_pFiles(files),
      m_htmlExpander(MakeExpander(files)),
      m_pBodyTemplate(&m_bodyTemplate)
{
    if (m_fieldMode) {
        for (const std::string& name : m_fieldNames)
            m_fields[name];
        // The subject's set-up holds for the whole run; only its expansion is per record.
        m_subjectExpander.SetTemplate(m_subjectTemplate, kSubjectWidth, m_fields, kFixedKeys);
    }
    // The body's too; the expander reads the template where it lies instead of copying it.
    m_bodyExpander.UseTemplate(m_bodyTemplate, m_charsPerLine, m_fields, kFixedKeys);
}

void CMailPreparer::UseBodyTemplate(const std::string& bodyTemplate)
{
    m_bodyTemplate = std::string();
    m_bodyExpander.UseTemplate(bodyTemplate, m_charsPerLine, m_fields, kFixedKeys);
    m_pBodyTemplate = &bodyTemplate;
    if (m_bHtmlPart)
        m_htmlExpander.UseTemplate(*m_pBodyTemplate, 0, m_fields, kFixedKeys);
}

void CMailPreparer::SetHtmlPart(bool on)
{
    m_bHtmlPart = on;
    if (on) {
        // Markdown joins and breaks lines itself, so the HTML text is not formatted to a width.
        m_htmlExpander.UseTemplate(*m_pBodyTemplate, 0, m_fields, kFixedKeys);
        m_htmlExpander.SetValueEscaper(AppendMarkdownLiteral);
    }
}

void CMailPreparer::SetHeaderTemplates(std::string cc, std::string bcc, std::string replyTo)
{
    m_headerTemplates.clear();
    if (cc.empty() && bcc.empty() && replyTo.empty())
        return;
    m_headerTemplates.reserve(3);
    for (std::string* text : {&cc, &bcc, &replyTo}) {
        HeaderTemplate& header = m_headerTemplates.emplace_back(HeaderTemplate{std::move(*text), MakeExpander(m_pFiles)});
        header.expander.SetTemplate(header.text, kSubjectWidth, m_fields, kFixedKeys);
    }
}

std::string CMailPreparer::ExpandHeader(HeaderTemplate& header)
{
    std::string value;
    if (header.text.empty())
        return value;
    if (m_fieldMode) {
        header.expander.ExpandInto(value);
    } else {
        value = header.text;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && blank(value.back()))
        value.pop_back();
    std::size_t start = 0;
    while (start < value.size() && blank(value[start]))
        ++start;
    return value.substr(start);
}

void CMailPreparer::Prepare(const std::string& recordText, PreparedMail& mail)
{
    if (m_fieldMode) {
        BuildFieldMap(m_fields, m_fieldNames, recordText, m_separator);
        m_subjectExpander.ExpandInto(mail.subject);
        m_bodyExpander.ExpandInto(mail.body);
        const auto email = m_fields.find(m_emailField);
        mail.address = email == m_fields.end() ? std::string() : email->second;
    } else {
        m_bodyExpander.ExpandInto(mail.body);
        mail.subject = m_subjectTemplate;
        mail.address = recordText;
    }
    mail.address = RemoveAddressSpaces(std::move(mail.address));
    mail.extras = MailExtras();
    if (!m_headerTemplates.empty()) {
        mail.extras.cc = ExpandHeader(m_headerTemplates[0]);
        mail.extras.bcc = ExpandHeader(m_headerTemplates[1]);
        mail.extras.replyTo = ExpandHeader(m_headerTemplates[2]);
    }
    mail.attachments.clear();
    for (const CAttachment& attachment : m_bodyExpander.GetAttachments())
        mail.attachments.emplace_back(attachment.description, attachment.path);
    mail.missingAttachments = m_bodyExpander.GetAttachments().GetMissing();
    if (m_bHtmlPart) {
        m_htmlExpander.ExpandInto(m_htmlMarkdown);
        mail.extras.htmlBody = MarkdownToHtml(m_htmlMarkdown);
    }
}

std::string MissingAttachmentError(const PreparedMail& mail)
{
    // The empty text marks the first path: a.pdf and b.pdf give "Cannot open attachment: a.pdf;
    // b.pdf".
    std::string text;
    for (const std::string& path : mail.missingAttachments)
        text += (text.empty() ? "Cannot open attachment: " : "; ") + path;
    return text;
}

std::string RemoveSpaces(std::string text)
{
    // std::remove only moves the kept characters forward; erase then cuts the leftover tail, so "a
    // b c" ends as "abc".
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

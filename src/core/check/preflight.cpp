#include "check/preflight.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "check/mailboxsyntax.h"
#include "check/snapshotfilesource.h"
#include "transport/mailaddress.h"
#include "template/diskfilesource.h"
#include "template/templatefilesource.h"
#include "transport/mailcomposer.h"
#include "transport/smtpsession.h"

namespace {

constexpr std::size_t kSnippetLength = 120;

// The tag as the user wrote it, cut to a length that fits one line.
std::string Snippet(std::string_view text)
{
    std::string snippet(text.substr(0, kSnippetLength));
    for (char& c : snippet) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    }
    // Looks at the uncut length: 120 bytes stay as they are, 121 bytes become the first 120 plus
    // the dots.
    if (text.size() > kSnippetLength)
        snippet += "...";
    return snippet;
}

// Compares plain characters instead of calling isspace, whose answer depends on the locale and
// which must not be given a negative char.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Ties a findings list to one record so that the checks need not pass the index around. It holds a
// reference: the list must outlive the sink. CheckMailing makes a new sink for each record over
// the same list.
class CFindingSink {
public:
    CFindingSink(std::vector<CheckFinding>& findings, std::size_t recordIndex)
        : m_findings(findings), m_recordIndex(recordIndex) {}

    void Add(CheckProblem problem, std::string text)
    {
        m_findings.push_back(CheckFinding{m_recordIndex, problem, std::move(text)});
    }

private:
    std::vector<CheckFinding>& m_findings;
    std::size_t m_recordIndex;
};

// Finds what the expander left of tags in an expanded text. The expander leaves a tag exactly
// where it could not resolve it, so any "<%" still in the text is raw tag text a recipient
// would see; the kind of tag tells the likely cause.
// `fieldNames` is null when the mailing is not in field mode: then no field is filled in at all.
void FindLeftTags(std::string_view text, const char* where, const std::vector<std::string>* fieldNames,
                  CTemplateFileSource& files, CFindingSink& sink)
{
    constexpr const char* kNoFieldMode = " (fields are filled in only with an e-mail field, a separator and field names)";
    const std::string in = std::string(" in the ") + where;
    std::size_t position = 0;
    // Each branch below either moves position past a "%>" or returns, which is what makes the loop
    // end.
    while ((position = text.find("<%", position)) != std::string_view::npos) {
        const std::string_view rest = text.substr(position);
        // Quotes the text from the tag onwards, cut by Snippet. The branches return its call, so
        // the scan stops at a malformed tag of this kind and reports no later ones in the same
        // text.
        const auto malformed = [&] { sink.Add(CheckProblem::UnexpandedTag, "malformed tag" + in + ": " + Snippet(rest)); };
        if (rest.starts_with("<%FIELD_")) {
            // 8 is the length of "<%FIELD_". For "<%FIELD_Name%>" end is 12, the name is the 4
            // characters from 8, and position moves on by 14.
            const std::size_t end = rest.find("%>", 8);
            if (end == std::string_view::npos)
                return malformed();
            const std::string name(rest.substr(8, end - 8));
            if (fieldNames)
                sink.Add(CheckProblem::UnexpandedTag, "unknown field \"" + name + "\"" + in);
            else
                sink.Add(CheckProblem::UnexpandedTag, "field \"" + name + "\" left as a tag" + in + kNoFieldMode);
            position += end + 2;
        } else if (rest.starts_with("<%FILE")) {
            // The path starts at 7, after "<%FILE" and one more character: in "<%FILE a.txt%>" end
            // is 12 and the path has 5 characters.
            const std::size_t end = rest.find("%>", 7);
            if (end == std::string_view::npos || end < 7)
                return malformed();
            std::string path(rest.substr(7, end - 7));
            while (!path.empty() && IsBlank(path.back()))
                path.pop_back();
            // Tested before CanOpen, since a path with a raw tag in it would otherwise usually be
            // reported as a missing file and hide the real cause. The first "%>" found is then the
            // inner tag's, so the scan resumes after that tag and does not report it a second
            // time.
            if (path.find("<%") != std::string::npos)
                sink.Add(CheckProblem::FieldTagInPath, "field tag in a FILE path (paths are not expanded)" + in + ": " + Snippet(rest.substr(0, end + 2)));
            else if (!files.CanOpen(path))
                sink.Add(CheckProblem::MissingFile, "file missing or unreadable" + in + ": " + path);
            else
                sink.Add(CheckProblem::UnexpandedTag, "tag left unexpanded" + in + ": " + Snippet(rest.substr(0, end + 2)));
            position += end + 2;
        } else if (rest.starts_with("<%ATTACH") && rest.size() > 9 && IsBlank(rest[8]) && rest[9] == '"') {
            // Line formatting may have turned the blank after ATTACH into a line break.
            const std::size_t quote = rest.find('"', 10);
            if (quote == std::string_view::npos)
                return malformed();
            const std::string path(rest.substr(10, quote - 10));
            // The search starts at the closing quote so that a "%>" inside the path, such as that
            // of a field tag, is not taken for the end of the ATTACH tag.
            const std::size_t end = rest.find("%>", quote);
            if (path.find("<%") != std::string::npos)
                sink.Add(CheckProblem::FieldTagInPath, "field tag in an ATTACH path (paths are not expanded)" + in + ": " + Snippet(path));
            else if (!files.CanOpen(path))
                sink.Add(CheckProblem::MissingFile, "attachment missing or unreadable" + in + ": " + path);
            else
                return malformed();  // the file is there, so the tag itself is what broke
            // The finding has been added by now; without a closing mark there is no point from
            // which to go on.
            if (end == std::string_view::npos)
                return;
            position += end + 2;
        } else if (rest.starts_with("<%IF")) {
            std::size_t p = 4;
            while (p < rest.size() && IsBlank(rest[p]))
                ++p;
            // The name is the run of letters, digits and underscores after the blanks. It may come
            // out empty, which is then reported as an unknown field.
            std::size_t nameEnd = p;
            while (nameEnd < rest.size() && IsNameCharacter(rest[nameEnd]))
                ++nameEnd;
            const std::string name(rest.substr(p, nameEnd - p));
            const std::size_t end = rest.find("%>", 4);
            // An unclosed tag is quoted up to the end of the text, within Snippet's limit.
            const std::string_view tag = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 2);
            // The order matters: with no field mode there is no list to look the name up in, so
            // the pointer has to be tested before the search.
            if (!fieldNames)
                sink.Add(CheckProblem::UnexpandedTag, "conditional tag left unexpanded" + in + kNoFieldMode + ": " + Snippet(tag));
            else if (std::find(fieldNames->begin(), fieldNames->end(), name) == fieldNames->end())
                sink.Add(CheckProblem::UnexpandedTag, "unknown field \"" + name + "\" in a conditional tag" + in + ": " + Snippet(tag));
            else
                sink.Add(CheckProblem::UnexpandedTag, "conditional tag left unexpanded (its FIELD or FILE argument?)" + in + ": " + Snippet(tag));
            if (end == std::string_view::npos)
                return;
            position += end + 2;
        } else {
            // Not one of the four tags; with a closing mark it is a misspelt one ("<%Field_x%>").
            const std::size_t end = rest.find("%>", 2);
            // A "<%" of no known kind and with no "%>" after it ends the scan without a finding.
            if (end == std::string_view::npos)
                return;
            sink.Add(CheckProblem::UnexpandedTag, "malformed tag" + in + ": " + Snippet(rest.substr(0, end + 2)));
            position += end + 2;
        }
    }
}

// The part shared by CheckMailing and CheckMailContent. It does not stop at the first fault, so
// one mail can yield several findings. The composer comes from the caller, which lets CheckMailing
// use a single one for the whole list.
void CheckContent(const PreparedMail& mail, const MailingCheckInput& input, CTemplateFileSource& files,
                  CMailComposer& composer, CFindingSink& sink)
{
    // all_of is true for an empty range, so this covers an empty subject as well as one of blanks
    // only.
    if (std::all_of(mail.subject.begin(), mail.subject.end(), IsBlank))
        sink.Add(CheckProblem::EmptySubject, "empty subject");
    // As CMailPreparer decides it.
    const bool fieldMode = !input.emailField.empty() && !input.separator.empty() && !input.fieldNames.empty();
    const std::vector<std::string>* fieldNames = fieldMode ? &input.fieldNames : nullptr;
    FindLeftTags(mail.subject, "subject", fieldNames, files, sink);
    FindLeftTags(mail.body, "body", fieldNames, files, sink);
    for (const auto& [description, path] : mail.attachments) {
        // Registered means it could be opened while expanding; it may be gone by now, or be a
        // file whose name really holds a tag.
        if (path.find("<%") != std::string::npos)
            sink.Add(CheckProblem::FieldTagInPath, "field tag in an ATTACH path (paths are not expanded): " + Snippet(path));
        else if (!files.CanOpen(path))
            sink.Add(CheckProblem::MissingFile, "attachment missing or unreadable: " + path);
    }
    // A run fails such a record rather than send it without its own file.
    for (const std::string& path : mail.missingAttachments)
        sink.Add(CheckProblem::MissingFile, "attachment missing or unreadable: " + path);
    const std::pair<const char*, const std::string*> copies[] = {
        {"Cc", &mail.extras.cc}, {"Bcc", &mail.extras.bcc}, {"Reply-To", &mail.extras.replyTo}};
    for (const auto& [label, list] : copies) {
        for (const CMailbox& recipient : ParseRecipientList(*list)) {
            std::string mailbox;
            std::string problem;
            // An entry without an address is passed over here, whereas CheckRecipients reports one
            // among the record's own recipients.
            if (!recipient.address.empty() && !ParseRecipient(recipient.address, &mailbox, &problem))
                sink.Add(CheckProblem::MalformedAddress,
                         std::string(label) + ": " + problem + ": \"" + Snippet(recipient.address) + "\"");
        }
    }
    // The size is known only once the whole mail has been composed, so that work is done only when
    // there is a limit to compare with.
    if (input.maxMailSize) {
        const std::string& message = composer.Compose(input.sender, mail.address, mail.subject, mail.body,
                                                      mail.attachments, 0, nullptr, &mail.extras);
        // A mail of exactly the limit passes.
        if (message.size() > *input.maxMailSize)
            sink.Add(CheckProblem::TooLarge, "the mail has " + std::to_string(message.size()) +
                                                 " bytes, more than the server's limit of " +
                                                 std::to_string(*input.maxMailSize));
    }
}

// The preparers read the template where it lies: a large body is not copied for the check.
const std::string& BodyTemplate(const MailingCheckInput& input)
{
    // The result refers to a string owned by the input or its caller, so it is valid only as long
    // as that string is.
    return input.bodyTemplate ? *input.bodyTemplate : input.body;
}

// Changes only A to Z; other bytes stay as they are, whatever the locale.
std::string Lowercase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

// The set counts a record once however many findings it has, which ReadyCount depends on: with 10
// records checked and findings for indexes 0, 0 and 4, the set has 2 entries and 8 records are
// ready.
std::set<std::size_t> MailingCheckResult::ProblemRecords() const
{
    std::set<std::size_t> indexes;
    for (const CheckFinding& finding : findings)
        indexes.insert(finding.recordIndex);
    return indexes;
}

// Stops at the first bad address. Mailboxes are appended without clearing the vector, and those
// read before the bad one stay in it.
std::optional<std::pair<CheckProblem, std::string>> CheckRecipients(const std::string& recipients,
                                                                    std::vector<std::string>* mailboxes)
{
    if (recipients.empty())
        return std::make_pair(CheckProblem::EmptyAddress, std::string("no address"));
    // The same split into mailboxes as the envelope gets, so display names are read alike.
    for (const CMailbox& recipient : ParseRecipientList(recipients)) {
        std::string mailbox;
        std::string problem;
        if (!ParseRecipient(recipient.address, &mailbox, &problem))
            return std::make_pair(CheckProblem::MalformedAddress,
                                  problem + ": \"" + Snippet(recipient.address) + "\"");
        if (mailboxes)
            mailboxes->push_back(std::move(mailbox));
    }
    return std::nullopt;
}

std::vector<CheckFinding> CheckMailContent(const PreparedMail& mail, std::size_t recordIndex,
                                           const MailingCheckInput& input)
{
    std::vector<CheckFinding> findings;
    CFindingSink sink(findings, recordIndex);
    CMailComposer composer;
    // Falls back to the disk just as CheckMailing does, so both judge missing files alike.
    CheckContent(mail, input, input.files ? *input.files : CDiskFileSource::Default(), composer, sink);
    return findings;
}

MailingCheckResult CheckMailing(const std::vector<CRecord>& records, const MailingCheckInput& input)
{
    MailingCheckResult result;
    CSnapshotFileSource files(input.files ? *input.files : CDiskFileSource::Default());
    // Line breaks are layout: tags, addresses and subjects read the same without them, so the body
    // is formatted only when the size of the composed mail is asked.
    const int charsPerLine = input.maxMailSize ? input.charsPerLine : 0;
    CMailPreparer preparer(input.subject, std::string(), input.emailField, input.separator, input.fieldNames,
                           charsPerLine, &files);
    preparer.UseBodyTemplate(BodyTemplate(input));
    preparer.SetHeaderTemplates(input.cc, input.bcc, input.replyTo);
    CMailComposer composer;
    // Domains ignore letter case and practically every mail system treats local parts alike.
    std::map<std::string, std::size_t> firstUse;
    PreparedMail mail;
    for (std::size_t index = 0; index < records.size(); ++index) {
        const CRecord& record = records[index];
        if (record.active == 0 || record.text.empty())
            continue;
        ++result.checkedCount;
        preparer.Prepare(record.text, mail);
        CFindingSink sink(result.findings, index);

        std::vector<std::string> mailboxes;
        if (const auto problem = CheckRecipients(mail.address, &mailboxes)) {
            sink.Add(problem->first, problem->second);
        }
        for (const std::string& mailbox : mailboxes) {
            const auto [at, inserted] = firstUse.emplace(Lowercase(mailbox), index);
            if (!inserted && at->second != index)
                sink.Add(CheckProblem::DuplicateAddress,
                         "same address as record " + std::to_string(at->second + 1) + ": " + mailbox);
        }
        CheckContent(mail, input, files, composer, sink);
    }
    return result;
}

std::map<std::size_t, HeldBackRecord> CollectHeldBack(const std::vector<CRecord>& records,
                                                      const MailingCheckInput& input,
                                                      const MailingCheckResult& result)
{
    std::map<std::size_t, HeldBackRecord> held;
    for (const CheckFinding& finding : result.findings) {
        if (finding.recordIndex >= records.size())
            continue;
        std::string& reason = held[finding.recordIndex].reason;
        reason += (reason.empty() ? "" : "; ") + finding.text;
    }
    // Only the addresses are read, and line breaks do not change them.
    CMailPreparer preparer(input.subject, std::string(), input.emailField, input.separator, input.fieldNames, 0,
                           input.files);
    preparer.UseBodyTemplate(BodyTemplate(input));
    preparer.SetHeaderTemplates(input.cc, input.bcc, input.replyTo);
    PreparedMail mail;
    for (auto& [index, record] : held) {
        preparer.Prepare(records[index].text, mail);
        record.address = mail.address;
    }
    return held;
}

// Counts from 1 like the duplicate message in CheckMailing, so both numbers mean the same place in
// the list.
std::string FormatFinding(const CheckFinding& finding)
{
    return "record " + std::to_string(finding.recordIndex + 1) + ": " + finding.text;
}

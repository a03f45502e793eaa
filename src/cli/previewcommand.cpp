#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "clicommon.h"
#include "document/documentfile.h"
#include "document/documentrecord.h"
#include "mailformoption.h"
#include "run/mailpreparer.h"
#include "run/markjournal.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"
#include "transport/mailcomposer.h"
#include "transport/mailform.h"
#include "transport/mailextras.h"
#include "transport/transporthost.h"

namespace {

class CStderrNotice : public CTransportHost {
public:
    void ShowTransportNotice(const std::string& text) override { PrintError(text); }
};

// 1-based, counting every record.
bool ParseRecordNumber(const std::string& text, std::size_t& number)
{
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, number);
    return parsed.ec == std::errc() && parsed.ptr == end && number > 0;
}

}  // namespace

int RunPreview(const std::vector<std::string>& args)
{
    CliArguments parsed;
    if (!ParseOrReport("preview", args, {{"record", true}, {"mail-format", true}}, 1, 1, parsed))
        return kExitUsage;
    if (!CheckMailFormatOption("preview", parsed))
        return kExitUsage;
    const std::string& documentPath = parsed.positional[0];
    std::size_t number = 0;
    if (const auto text = parsed.Value("record"); text && !ParseRecordNumber(*text, number))
        return UsageError("preview", "'--record' needs a record number from 1 on");

    CDocumentData document;
    CRecord record;
    if (number > 0) {
        // Only the asked-for record is kept, so a large document previews in about its file's
        // size. Marks play no part in what record N's mail holds, so the journal is not read.
        std::size_t count = 0;
        std::string error;
        if (!LoadDocumentRecord(documentPath, number - 1, document, &record, &count, &error)) {
            PrintError(error == kUnexpectedFileFormat ? documentPath + ": " + error : error);
            return kExitUsage;
        }
        // A document without records opens with the default one, an empty active record.
        if (count == 0)
            count = 1;
        if (number > count) {
            PrintError("Record " + std::to_string(number) + " is out of range: the document has " +
                       std::to_string(count) + " records.");
            return kExitUsage;
        }
        if (document.fieldNames.empty())
            document.fieldNames.emplace_back();
        document.RebuildFieldNames();
    } else {
        if (!LoadCliDocument(documentPath, document, false))
            return kExitUsage;
        // A run killed before it saved its marks left them in the journal: the preview shows the
        // record a run would take next.
        (void)ApplyMarkJournal(documentPath, document.records);
        const CRecordList& records = document.records;
        std::size_t index = 0;
        if (!FindFirstActiveRecord(records, index))
            return kExitUsage;
        record = records.GetRecord(index);
    }

    std::string server;
    std::string sender;
    (void)LoadTransportSettings(server, sender);
    const int charsPerLine = ReadIntWriteBack(settings::kCharsPerLine);
    const std::optional<MailFormat> chosenFormat = ChosenMailFormat(parsed);
    if (!chosenFormat)
        return kExitUsage;
    const MailFormat mailFormat = *chosenFormat;
    CMailPreparer preparer(document.subject, document.body, document.emailFieldName, document.separator,
                           document.m_fieldNames, charsPerLine);
    preparer.SetHeaderTemplates(document.extras.cc, document.extras.bcc, document.extras.replyTo);
    preparer.SetHtmlPart(document.extras.sendHtml && mailFormat == MailFormat::Standard);
    if (document.extras.sendHtml && mailFormat == MailFormat::Classic)
        PrintError(std::string("Warning: ") + kHtmlNeedsStandardForm);
    PreparedMail mail;
    preparer.Prepare(record.text, mail);
    CStderrNotice notices;
    CMailComposer classic;
    std::string standardText;
    const std::string& message = ComposeInFormat(mailFormat, classic, standardText, sender, mail.address, mail.subject,
                                                 mail.body, mail.attachments, std::time(nullptr), &notices, false,
                                                 &mail.extras)
                                     .text;
    // Bcc never shows in the mail itself; the envelope would carry these too.
    if (!mail.extras.bcc.empty())
        PrintError("Bcc (envelope only): " + mail.extras.bcc);
    // A run would fail this record rather than send it without its own file.
    const std::string missing = MissingAttachmentError(mail);
    if (!missing.empty())
        PrintError(missing);
    std::fwrite(message.data(), 1, message.size(), stdout);
    if (std::fflush(stdout) != 0)
        return kExitUsage;
    return missing.empty() ? kExitOk : kExitFailed;
}

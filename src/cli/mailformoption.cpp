/*
 * Settles which form the mails take. A command validates the option early, then resolves it
 * against the setting, and that order matters: the second step quietly falls back to the setting
 * on a name it cannot parse.
 */
#include "mailformoption.h"

#include "clicommon.h"
#include "settings/settingsaccess.h"
#include "transport/standardcomposer.h"

bool CheckMailFormatOption(const std::string& command, const CliArguments& parsed)
{
    MailFormat format = MailFormat::Classic;
    const auto name = parsed.Value("mail-format");
    if (!name || ParseMailFormatName(*name, format))
        return true;
    (void)UsageError(command, "'--mail-format' takes 'classic' or 'standard'");
    return false;
}

std::optional<MailFormat> ChosenMailFormat(const CliArguments& parsed, bool writeBack)
{
    MailFormat format = MailFormat::Classic;
    const auto name = parsed.Value("mail-format");
    // The setting is read only when the option gives no usable name, so "--mail-format classic"
    // never touches it.
    if (!name || !ParseMailFormatName(*name, format))
        format = MailFormatFromSetting(ReadInt(settings::kMailFormat, WriteBack{writeBack}));
    if (format == MailFormat::Standard) {
        if (const std::string problem = StandardFormProblem(); !problem.empty()) {
            PrintError(problem);
            return std::nullopt;
        }
    }
    return format;
}

void WarnAboutClassicForm(const CDocumentData& document, const std::string& sender)
{
    bool alters = ClassicFormAltersText(document.subject) || ClassicFormAltersText(document.body) ||
                  ClassicFormAltersText(sender) || ClassicFormAltersText(document.extras.cc) ||
                  ClassicFormAltersText(document.extras.bcc) || ClassicFormAltersText(document.extras.replyTo);
    // One hit is enough for the single warning: the records are not scanned when a template or the
    // sender already alters, and the scan ends at the first active record that does.
    for (std::size_t i = 0; !alters && i < document.records.GetCount(); ++i) {
        const CRecord& record = document.records.GetRecord(i);
        alters = record.active != 0 && ClassicFormAltersText(record.text);
    }
    if (alters)
        PrintError(std::string("Warning: ") + kClassicFormWarning);
}

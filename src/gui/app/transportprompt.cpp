#include "app/transportprompt.h"

#include <QString>

#include "common/messagebox.h"
#include "run/sendtexts.h"
#include "settings/sendoptions.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"
#include "transport/standardcomposer.h"

namespace {

bool TransportComplete(bool needsServer, std::string& server, std::string& sender)
{
    server.clear();
    sender.clear();
    // A missing store reads as empty values, which the caller treats as "not configured".
    (void)LoadTransportSettings(server, sender);
    return (!needsServer || !server.empty()) && !sender.empty();
}

}  // namespace

bool TransportForRun(QWidget* parent, bool needsServer, std::string& server, std::string& sender)
{
    if (TransportComplete(needsServer, server, sender) && !SenderHoldsLineBreak(sender))
        return true;
    (void)RunSendOptions(parent);
    if (!TransportComplete(needsServer, server, sender)) {
        ShowMessage(parent, QString::fromLatin1(kProvideRequiredInformation));
        return false;
    }
    if (SenderHoldsLineBreak(sender)) {
        ShowMessage(parent, QString::fromLatin1(kSenderHoldsLineBreak));
        return false;
    }
    return true;
}

std::optional<MailFormat> MailFormatForRun(QWidget* parent)
{
    const MailFormat format = MailFormatFromSetting(ReadIntWriteBack(settings::kMailFormat));
    if (format == MailFormat::Standard) {
        if (const std::string problem = StandardFormProblem(); !problem.empty()) {
            ShowMessage(parent, QString::fromStdString(problem), QMessageBox::Critical);
            return std::nullopt;
        }
    }
    return format;
}

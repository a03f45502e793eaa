#include "settings/sendoptions.h"

#include <algorithm>

#include "common/tooltipsetting.h"
#include "common/messagebox.h"
#include "settings/optionsdlg.h"
#include "settings/passwordstore.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"

namespace {

// Unsigned fields show a stored negative number as 0 rather than refusing to open.
int NotNegative(int value)
{
    return value < 0 ? 0 : value;
}

}  // namespace

bool RunSendOptions(QWidget* parent)
{
    using namespace settings;
    COptionsDlg dialog(parent);
    // A missing transport file leaves the fields empty, which is what a first use shows.
    (void)LoadTransportSettings(dialog.m_strMailServer, dialog.m_strSender);

    const int retryCount = ReadInt(kRetryCount);
    const int exceptionTimeout = ReadInt(kExceptionDialogTimeout);
    dialog.m_nRetryCount = NotNegative(retryCount);
    dialog.m_nSleepTime = ReadInt(kSleepTime);
    dialog.m_nExceptionDefault = ReadInt(kExceptionDialogDefault);
    dialog.m_nExceptionTimeout = NotNegative(exceptionTimeout);
    dialog.m_strLogFile = ReadString(kLogFileName);
    dialog.m_nCharsPerLine = NotNegative(ReadIntWriteBack(kCharsPerLine));
    dialog.m_bToolTips = ReadInt(kIsToolTipsActive) != 0;
    dialog.m_nMailFormat = ReadIntWriteBack(kMailFormat);
    dialog.m_nPauseBetweenMails = NotNegative(ReadIntWriteBack(kPauseBetweenMails));
    dialog.m_nMailsPerHour = NotNegative(ReadIntWriteBack(kMailsPerHour));
    dialog.m_bConfirmSend = ReadIntWriteBack(kConfirmSend) != 0;
    const int security = ReadInt(kAccountSecurity);
    const std::string user = ReadString(kAccountUser);
    dialog.m_nSecurity = security;
    dialog.m_strUser = user;
    const std::string fingerprint = ReadString(kAccountCertificateFingerprint);
    dialog.m_strFingerprint = fingerprint;
    const int mailsPerConnection = ReadInt(kMailsPerConnection);
    dialog.m_nMailsPerConnection = std::max(1, mailsPerConnection);
    const int connections = ReadInt(kConnections);
    dialog.m_nConnections = std::max(1, connections);

    // Written before the dialog shows, so that opening and cancelling it creates every key.
    // The values go back as they were read: only OK stores what the dialog shows.
    // A settings file that cannot be written only means the defaults are read again later.
    (void)WriteInt(kRetryCount, retryCount);
    (void)WriteInt(kSleepTime, dialog.m_nSleepTime);
    (void)WriteInt(kExceptionDialogDefault, dialog.m_nExceptionDefault);
    (void)WriteInt(kExceptionDialogTimeout, exceptionTimeout);
    (void)WriteString(kLogFileName, dialog.m_strLogFile);
    (void)WriteInt(kIsToolTipsActive, dialog.m_bToolTips ? 1 : 0);

    dialog.WriteControls();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) {
        const bool transportSaved =
            SaveTransportSettings(dialog.m_strMailServer, dialog.m_strSender) == kTransportOk;
        bool optionsSaved = WriteInt(kRetryCount, dialog.m_nRetryCount);
        optionsSaved = WriteInt(kSleepTime, dialog.m_nSleepTime) && optionsSaved;
        optionsSaved = WriteInt(kExceptionDialogDefault, dialog.m_nExceptionDefault) && optionsSaved;
        optionsSaved = WriteInt(kExceptionDialogTimeout, dialog.m_nExceptionTimeout) && optionsSaved;
        optionsSaved = WriteString(kLogFileName, dialog.m_strLogFile) && optionsSaved;
        optionsSaved = WriteInt(kCharsPerLine, dialog.m_nCharsPerLine) && optionsSaved;
        optionsSaved = WriteInt(kIsToolTipsActive, dialog.m_bToolTips ? 1 : 0) && optionsSaved;
        optionsSaved = WriteInt(kMailFormat, dialog.m_nMailFormat) && optionsSaved;
        optionsSaved = WriteInt(kPauseBetweenMails, dialog.m_nPauseBetweenMails) && optionsSaved;
        optionsSaved = WriteInt(kMailsPerHour, dialog.m_nMailsPerHour) && optionsSaved;
        optionsSaved = WriteInt(kConfirmSend, dialog.m_bConfirmSend ? 1 : 0) && optionsSaved;
        // The account keys appear only once someone sets them, so a classic setup keeps its file.
        if (dialog.m_nSecurity != security)
            optionsSaved = WriteInt(kAccountSecurity, dialog.m_nSecurity) && optionsSaved;
        if (dialog.m_strUser != user)
            optionsSaved = WriteString(kAccountUser, dialog.m_strUser) && optionsSaved;
        if (dialog.m_nMailsPerConnection != mailsPerConnection)
            optionsSaved = WriteInt(kMailsPerConnection, dialog.m_nMailsPerConnection) && optionsSaved;
        if (dialog.m_nConnections != connections)
            optionsSaved = WriteInt(kConnections, dialog.m_nConnections) && optionsSaved;
        if (dialog.m_strFingerprint != fingerprint)
            optionsSaved = WriteString(kAccountCertificateFingerprint, dialog.m_strFingerprint) && optionsSaved;
        QString keyError;
        if (!dialog.m_strPassword.isEmpty() && !dialog.m_strUser.empty() &&
            !WriteSmtpPassword(QString::fromStdString(dialog.m_strUser), dialog.m_strPassword, &keyError))
            ShowMessage(parent, keyError);
        // The user pressed OK believing the values kept; a lost value must not pass silently.
        if (!transportSaved)
            ShowMessage(parent, QStringLiteral("The mail server and the sender address could not be saved."));
        if (!optionsSaved)
            ShowMessage(parent, QStringLiteral("The options could not be written to the settings file."));
    }
    ApplyToolTipSetting();
    return accepted;
}

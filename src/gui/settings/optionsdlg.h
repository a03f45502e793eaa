#pragma once

#include <QDialog>
#include <QString>
#include <string>

class CAccountGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The Options dialog: mail server and sender, the send and exception-prompt options, the
// log file, the line width and the tool-tip switch. It only edits its data members; the
// Send Options command (sendoptions.h) fills them from the settings and stores them on OK.
class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit COptionsDlg(QWidget* parent = nullptr);

    // Dialog data, in the order it is exchanged with the controls.
    std::string m_strMailServer;
    std::string m_strSender;
    int m_nSleepTime = 0;
    int m_nRetryCount = 0;          // never negative
    int m_nExceptionDefault = -1;   // 0 "Yes (continue)", 1 "No (stop)", -1 none chosen
    int m_nExceptionTimeout = 0;    // never negative
    std::string m_strLogFile;
    int m_nCharsPerLine = 0;        // never negative
    bool m_bToolTips = false;
    int m_nMailFormat = 0;          // 0 classic, 1 standard (see MailFormat)
    int m_nPauseBetweenMails = 0;   // milliseconds, never negative
    int m_nMailsPerHour = 0;        // 0 = no limit, never negative
    bool m_bConfirmSend = true;
    int m_nSecurity = 0;       // "Account"/"Security": 0 None, 1 STARTTLS, 2 TLS
    std::string m_strUser;     // UTF-8; empty for no login
    QString m_strPassword;     // a newly typed password, empty to keep the stored one
    std::string m_strFingerprint;  // "Account"/"Certificate Fingerprint"
    int m_nMailsPerConnection = 1;  // "Send Options"/"Mails Per Connection", at least 1
    int m_nConnections = 1;         // "Send Options"/"Connections", at least 1

    // Puts the data members into the controls.
    void WriteControls();
    // Reads the controls into the data members in exchange order. At the first numeric field
    // that does not parse it shows "Please enter a positive integer." (retry count, pause, mails
    // per hour, time-out, characters per line) or "Please enter an integer." (sleep time), puts
    // the focus on that field and returns false; the members read before it keep their new
    // values. Mails per connection and connections must be 1 or more ("Please enter a positive
    // integer." for 0).
    bool ReadControls();

    // Shows the save-style "Log File" dialog; on OK puts the chosen path into the field and
    // reads all controls back.
    void BrowseLogFile();

    QLineEdit* MailServerEdit() const { return m_pMailServer; }
    QLineEdit* SenderEdit() const { return m_pSender; }
    QLineEdit* SleepTimeEdit() const { return m_pSleepTime; }
    QLineEdit* RetryCountEdit() const { return m_pRetryCount; }
    QComboBox* ExceptionDefaultList() const { return m_pExceptionDefault; }
    QLineEdit* ExceptionTimeoutEdit() const { return m_pExceptionTimeout; }
    QLineEdit* LogFileEdit() const { return m_pLogFile; }
    QPushButton* BrowseButton() const { return m_pBrowse; }
    QLineEdit* CharsPerLineEdit() const { return m_pCharsPerLine; }
    QCheckBox* ToolTipsCheck() const { return m_pToolTips; }
    QComboBox* MailFormatList() const { return m_pMailFormat; }
    QLineEdit* MailsPerConnectionEdit() const { return m_pMailsPerConnection; }
    QLineEdit* ConnectionsEdit() const { return m_pConnections; }
    QLineEdit* PauseEdit() const { return m_pPause; }
    QLineEdit* MailsPerHourEdit() const { return m_pMailsPerHour; }
    QCheckBox* ConfirmSendCheck() const { return m_pConfirmSend; }
    CAccountGroup* AccountGroup() const { return m_pAccount; }

    void accept() override;

private:
    void BuildLayout();

    QLineEdit* m_pMailServer;
    QLineEdit* m_pSender;
    QLineEdit* m_pSleepTime;
    QLineEdit* m_pRetryCount;
    QComboBox* m_pExceptionDefault;
    QLineEdit* m_pExceptionTimeout;
    QLineEdit* m_pLogFile;
    QPushButton* m_pBrowse;
    QLineEdit* m_pCharsPerLine;
    QCheckBox* m_pToolTips;
    QComboBox* m_pMailFormat;
    QLineEdit* m_pPause;
    QLineEdit* m_pMailsPerHour;
    QCheckBox* m_pConfirmSend;
    CAccountGroup* m_pAccount;
    QLineEdit* m_pMailsPerConnection;
    QLineEdit* m_pConnections;
};

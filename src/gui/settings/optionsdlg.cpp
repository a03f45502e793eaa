/*
 * Shows the program's options in one dialog and moves them between its member values and its
 * controls. The constructor builds the controls and the layout but fills in no values:
 * WriteControls copies the members into the fields, and ReadControls checks the fields and copies
 * them back. OK closes the dialog only when ReadControls accepts every field. The account group
 * works on the same server field as the dialog, so a port it suggests shows up there and is read
 * back with the rest.
 */
#include "settings/optionsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/tooltipsetting.h"
#include "common/latin1.h"
#include "common/messagebox.h"
#include "common/programicon.h"
#include "settings/accountgroup.h"
#include "settings/buddylabel.h"
#include "settings/numberfield.h"

namespace {

// The object name lets a field be found with findChild; the width is a cap that a layout cannot
// exceed.
QLineEdit* NumberEdit(const QString& objectName)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setMaximumWidth(90);
    return edit;
}

}  // namespace

// The fields are created without a parent and get one when BuildLayout puts them into layouts.
// Members are initialised in the order of their declaration, not of this list, so m_pMailServer
// must be declared before m_pAccount, which is handed the pointer.
COptionsDlg::COptionsDlg(QWidget* parent)
    : QDialog(parent)
    , m_pMailServer(new QLineEdit)
    , m_pSender(new QLineEdit)
    , m_pSleepTime(NumberEdit(QStringLiteral("sleepTime")))
    , m_pRetryCount(NumberEdit(QStringLiteral("retryCount")))
    , m_pExceptionDefault(new QComboBox)
    , m_pExceptionTimeout(NumberEdit(QStringLiteral("exceptionTimeout")))
    , m_pLogFile(new QLineEdit)
    , m_pBrowse(new QPushButton(QStringLiteral("...")))
    , m_pCharsPerLine(NumberEdit(QStringLiteral("charsPerLine")))
    , m_pToolTips(new QCheckBox(QStringLiteral("Enable tool tips")))
    , m_pMailFormat(new QComboBox)
    , m_pPause(NumberEdit(QStringLiteral("pauseBetweenMails")))
    , m_pMailsPerHour(NumberEdit(QStringLiteral("mailsPerHour")))
    , m_pConfirmSend(new QCheckBox(QStringLiteral("&Confirm before sending")))
    , m_pAccount(new CAccountGroup(m_pMailServer))
    , m_pMailsPerConnection(NumberEdit(QStringLiteral("mailsPerConnection")))
    , m_pConnections(NumberEdit(QStringLiteral("connections")))
{
    setWindowTitle(QStringLiteral("Options"));
    setWindowIcon(ProgramIcon());
    m_pMailServer->setObjectName(QStringLiteral("mailServer"));
    m_pSender->setObjectName(QStringLiteral("sender"));
    m_pLogFile->setObjectName(QStringLiteral("logFile"));
    m_pExceptionDefault->setObjectName(QStringLiteral("exceptionDefault"));
    m_pExceptionDefault->addItems({QStringLiteral("Yes (continue)"), QStringLiteral("No (stop)")});
    m_pMailFormat->setObjectName(QStringLiteral("mailFormat"));
    m_pConfirmSend->setObjectName(QStringLiteral("confirmSend"));
    m_pMailFormat->addItems({QStringLiteral("Classic (ISO-8859-1)"), QStringLiteral("Standard (UTF-8 MIME)")});
    m_pBrowse->setAccessibleName(QStringLiteral("Browse for the log file"));
    // Otherwise Enter would open the file chooser instead of pressing OK while this button has the
    // focus.
    m_pBrowse->setAutoDefault(false);
    connect(m_pBrowse, &QPushButton::clicked, this, &COptionsDlg::BrowseLogFile);
    BuildLayout();
}

// The accelerators share one window with those of the account group, which takes E, U, W and I,
// while this method and the confirm box take M, A, T, R, F, N, O, P, H and C. A new one needs a
// free letter, since a shared letter only moves the focus between its fields. The exception and
// log file rows have none.
void COptionsDlg::BuildLayout()
{
    auto* server = new QGroupBox(QStringLiteral("Server options"));
    auto* serverForm = new QFormLayout(server);
    serverForm->addRow(BuddyLabel(QStringLiteral("&Mail Server (SMTP):"), m_pMailServer), m_pMailServer);
    serverForm->addRow(BuddyLabel(QStringLiteral("Sender &address:"), m_pSender), m_pSender);

    auto* send = new QGroupBox(QStringLiteral("Send options"));
    auto* sendForm = new QFormLayout(send);
    sendForm->addRow(BuddyLabel(QStringLiteral("Sleep &time (sec):"), m_pSleepTime), m_pSleepTime);
    sendForm->addRow(BuddyLabel(QStringLiteral("&Retry count:"), m_pRetryCount), m_pRetryCount);
    sendForm->addRow(BuddyLabel(QStringLiteral("Mail &format:"), m_pMailFormat), m_pMailFormat);
    sendForm->addRow(BuddyLabel(QStringLiteral("Mails per co&nnection:"), m_pMailsPerConnection), m_pMailsPerConnection);
    m_pMailsPerConnection->setToolTip(
        QStringLiteral("1 opens a fresh connection for every mail; more sends that many over one session"));
    sendForm->addRow(BuddyLabel(QStringLiteral("C&onnections:"), m_pConnections), m_pConnections);
    m_pConnections->setToolTip(
        QStringLiteral("Sessions delivering at once, each taking the next record; a pace between mails or "
                       "per hour keeps the run to one"));
    sendForm->addRow(BuddyLabel(QStringLiteral("&Pause between mails (ms):"), m_pPause), m_pPause);
    sendForm->addRow(BuddyLabel(QStringLiteral("Mails per &hour (0 = no limit):"), m_pMailsPerHour), m_pMailsPerHour);
    sendForm->addRow(m_pConfirmSend);

    auto* exception = new QGroupBox(QStringLiteral("Exception dialog options"));
    auto* exceptionForm = new QFormLayout(exception);
    exceptionForm->addRow(BuddyLabel(QStringLiteral("Default:"), m_pExceptionDefault), m_pExceptionDefault);
    exceptionForm->addRow(BuddyLabel(QStringLiteral("Timeout (sec):"), m_pExceptionTimeout), m_pExceptionTimeout);

    // This row has no parent widget yet; its widgets become children of the dialog when the left
    // column is added to the layout installed on it.
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(BuddyLabel(QStringLiteral("Log file:"), m_pLogFile));
    logRow->addWidget(m_pLogFile, 1);
    // Sized from the font so that the dots fit, with 24 pixels for the frame and margins.
    m_pBrowse->setFixedWidth(m_pBrowse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    logRow->addWidget(m_pBrowse);

    auto* left = new QVBoxLayout;
    left->addWidget(server);
    left->addWidget(m_pAccount);
    left->addWidget(send);
    left->addWidget(exception);
    left->addLayout(logRow);
    left->addStretch(1);

    auto* formatting = new QGroupBox(QStringLiteral("Formatting"));
    auto* formattingRow = new QHBoxLayout(formatting);
    formattingRow->addWidget(m_pCharsPerLine);
    auto* charsLabel = new QLabel(QStringLiteral("chars per line"));
    charsLabel->setBuddy(m_pCharsPerLine);
    m_pCharsPerLine->setAccessibleName(QStringLiteral("chars per line"));
    // Replaces the 90 pixels set by NumberEdit, because the caption stands beside the field in the
    // narrower column.
    m_pCharsPerLine->setMaximumWidth(60);
    formattingRow->addWidget(charsLabel, 1);

    auto* custom = new QGroupBox(QStringLiteral("Custom"));
    auto* customBox = new QVBoxLayout(custom);
    customBox->addWidget(m_pToolTips);

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    // Makes Enter in a text field act as OK, and so run the checks in accept.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &COptionsDlg::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &COptionsDlg::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(formatting);
    right->addWidget(custom);
    // Takes up the spare height, which keeps the two groups at the top and the buttons at the
    // bottom.
    right->addStretch(1);
    right->addWidget(ok);
    right->addWidget(cancel);

    auto* columns = new QHBoxLayout(this);
    // Extra width is shared 3 to 2 between the columns.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    setMinimumWidth(520);
}

// The members must hold their values before this runs, and text typed since the last ReadControls
// is overwritten.
void COptionsDlg::WriteControls()
{
    m_pMailServer->setText(FromBytes(m_strMailServer));
    m_pSender->setText(FromBytes(m_strSender));
    m_pSleepTime->setText(QString::number(m_nSleepTime));
    m_pRetryCount->setText(QString::number(m_nRetryCount));
    // A value outside the list selects nothing, so the box appears blank; ReadControls then stores
    // -1 unless the user picks an entry.
    m_pExceptionDefault->setCurrentIndex(m_nExceptionDefault >= 0 && m_nExceptionDefault < m_pExceptionDefault->count()
                                             ? m_nExceptionDefault
                                             : -1);
    m_pExceptionTimeout->setText(QString::number(m_nExceptionTimeout));
    // File names are kept as bytes in the system's encoding, not in the encoding FromBytes
    // handles; ReadControls does the reverse with encodeName.
    m_pLogFile->setText(QFile::decodeName(m_strLogFile.c_str()));
    m_pCharsPerLine->setText(QString::number(m_nCharsPerLine));
    m_pToolTips->setChecked(m_bToolTips);
    // Anything but 1 counts as the classic format, here and when reading back.
    m_pMailFormat->setCurrentIndex(m_nMailFormat == 1 ? 1 : 0);
    m_pMailsPerConnection->setText(QString::number(m_nMailsPerConnection));
    m_pConnections->setText(QString::number(m_nConnections));
    m_pPause->setText(QString::number(m_nPauseBetweenMails));
    m_pMailsPerHour->setText(QString::number(m_nMailsPerHour));
    m_pConfirmSend->setChecked(m_bConfirmSend);
    m_pAccount->SetValues(m_nSecurity, QString::fromStdString(m_strUser), QString::fromStdString(m_strFingerprint));
}

// Checks the fields from first to last and stops at the first bad one, so the user sees one
// message at a time. Each member is set as soon as its field passes: a refusal at the retry count
// leaves the server, sender and sleep time already taken over and the later members as they were.
// A new numeric field needs its check before its assignment, as dereferencing an empty optional is
// undefined.
bool COptionsDlg::ReadControls()
{
    // Returns false in every case so that a check can report and leave in one statement. The text
    // is selected after the message, so typing replaces the bad entry at once.
    auto refuse = [this](QLineEdit* field, const QString& message) {
        ShowMessage(this, message, QMessageBox::Warning);
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return false;
    };
    const QString positive = QStringLiteral("Please enter a positive integer.");

    m_strMailServer = ToBytes(m_pMailServer->text());
    m_strSender = ToBytes(m_pSender->text());
    // The one number here that may be negative, hence the signed parser and a message of its own.
    const auto sleepTime = ParseSignedField(m_pSleepTime->text());
    if (!sleepTime)
        return refuse(m_pSleepTime, QStringLiteral("Please enter an integer."));
    m_nSleepTime = *sleepTime;
    const auto retryCount = ParseUnsignedField(m_pRetryCount->text());
    if (!retryCount)
        return refuse(m_pRetryCount, positive);
    m_nRetryCount = *retryCount;
    m_nExceptionDefault = m_pExceptionDefault->currentIndex();
    const auto timeout = ParseUnsignedField(m_pExceptionTimeout->text());
    if (!timeout)
        return refuse(m_pExceptionTimeout, positive);
    m_nExceptionTimeout = *timeout;
    m_strLogFile = QFile::encodeName(m_pLogFile->text()).toStdString();
    const auto charsPerLine = ParseUnsignedField(m_pCharsPerLine->text());
    if (!charsPerLine)
        return refuse(m_pCharsPerLine, positive);
    m_nCharsPerLine = *charsPerLine;
    m_bToolTips = m_pToolTips->isChecked();
    m_nMailFormat = m_pMailFormat->currentIndex() == 1 ? 1 : 0;
    const auto perConnection = ParseUnsignedField(m_pMailsPerConnection->text());
    // 0 is refused here and for the connections, whereas the retry count, the timeout, the line
    // length, the pause and the hourly limit accept it. The test for an empty optional must come
    // first, since the second half reads the value.
    if (!perConnection || *perConnection < 1)
        return refuse(m_pMailsPerConnection, positive);
    m_nMailsPerConnection = *perConnection;
    const auto connections = ParseUnsignedField(m_pConnections->text());
    if (!connections || *connections < 1)
        return refuse(m_pConnections, positive);
    m_nConnections = *connections;
    const auto pause = ParseUnsignedField(m_pPause->text());
    if (!pause)
        return refuse(m_pPause, positive);
    m_nPauseBetweenMails = *pause;
    // 0 must pass, as the field's caption gives it the meaning "no limit".
    const auto perHour = ParseUnsignedField(m_pMailsPerHour->text());
    if (!perHour)
        return refuse(m_pMailsPerHour, positive);
    m_nMailsPerHour = *perHour;
    m_bConfirmSend = m_pConfirmSend->isChecked();
    // The account group checks nothing itself, so these values are taken as they are and cannot
    // cause a refusal.
    m_nSecurity = m_pAccount->Security();
    m_strUser = m_pAccount->User().toStdString();
    // WriteControls does not show this member: SetValues empties the password field, so it holds
    // only what was typed since then.
    m_strPassword = m_pAccount->Password();
    m_strFingerprint = m_pAccount->Fingerprint().toStdString();
    return true;
}

// Overrides the dialog's own accept, so Enter takes the same path as a click on OK. After a
// refusal the base class is not called and the dialog stays open for correction.
void COptionsDlg::accept()
{
    if (ReadControls())
        QDialog::accept();
}

void COptionsDlg::BrowseLogFile()
{
    QFileDialog dialog(this, QStringLiteral("Log File"));
    // Saving mode together with AnyFile lets the user name a log file that does not exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // As in the other choosers: the last parenthesised group is the pattern and stays hidden,
    // so "All Files (*.*)" is shown and matches every name, extension or not.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters({QStringLiteral("Log Files (*.log) (*.log)"), QStringLiteral("Text Files (*.txt) (*.txt)"),
                           QStringLiteral("All Files (*.*) (*)")});
    // A name typed without an extension gets this one, so "run" becomes "run.txt"; the suffix does
    // not follow the filter chosen.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (!m_pLogFile->text().isEmpty())
        dialog.selectFile(m_pLogFile->text());
    // Leaving the chooser without a file keeps the text in the field. The tool tip setting is
    // applied again on both ways out, once the chooser has closed.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        ApplyToolTipSetting();
        return;
    }
    ApplyToolTipSetting();
    m_pLogFile->setText(dialog.selectedFiles().constFirst());
    // Must follow setText so that it reads the new path. It goes through all the fields, so a bad
    // number elsewhere is reported now; the result is not needed because the dialog stays open
    // either way and OK checks again.
    ReadControls();
}

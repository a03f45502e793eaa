#include "app/sendtest.h"

#include <QApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QPointer>
#include <QProgressDialog>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/childframe.h"
#include "app/tooltipsetting.h"
#include "app/transportprompt.h"
#include "check/preflight.h"
#include "common/latin1.h"
#include "common/messagebox.h"
#include "document/mailingextras.h"
#include "document/quillerydoc.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"
#include "run/mailpreparer.h"
#include "run/sendtexts.h"
#include "settings/accountsettings.h"
#include "settings/sendoptions.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"
#include "transport/mailform.h"
#include "transport/sendmail.h"

namespace {

// The caret's record when it has text, else the first active record with text; -1 for none.
int ChooseRecord(const CRecordList& records, int caret)
{
    const std::vector<CRecord>& list = records.Records();
    // The caret's record counts even when it is inactive; only the search below asks for an active
    // one. A caret of -1, meaning no list or no row, fails the first test and goes to the search.
    if (caret >= 0 && static_cast<std::size_t>(caret) < list.size() && !list[caret].text.empty())
        return caret;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].active != 0 && !list[i].text.empty())
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void RunSendTest(QWidget* parent, CChildFrame* child)
{
    if (!child)
        return;
    CQuilleryDoc* doc = child->Document();
    doc->CommitRecordEdit();
    const CRecordListBox* view =
        child->Panes().destinations ? child->Panes().destinations->findChild<CRecordListBox*>() : nullptr;
    std::string server;
    std::string sender;
    if (!TransportForRun(parent, true, server, sender))
        return;
    const int index = ChooseRecord(doc->Records(), view ? view->CaretRow() : -1);
    if (index < 0) {
        ShowMessage(parent, QObject::tr("There is no record with text to send a test mail for."));
        return;
    }

    bool ok = false;
    const QString address = QInputDialog::getText(parent, QObject::tr("Send Test"),
                                                  QObject::tr("Send the mail of record %1 to:").arg(index + 1),
                                                  QLineEdit::Normal, FromBytes(sender), &ok);
    ApplyToolTipSetting();
    if (!ok || address.trimmed().isEmpty())
        return;

    MailingCheckInput input;
    input.subject = doc->Subject();
    input.body = doc->Body();
    input.emailField = doc->EmailFieldName();
    input.separator = doc->Separator();
    input.fieldNames = doc->m_fieldNames;
    input.charsPerLine = ReadIntWriteBack(settings::kCharsPerLine);
    input.sender = sender;
    CMailPreparer preparer(input.subject, input.body, input.emailField, input.separator, input.fieldNames,
                           input.charsPerLine);
    // Only the test address receives a test mail: no Cc or Bcc, but the Reply-To and HTML part
    // it would carry.
    preparer.SetHeaderTemplates("", "", doc->Extras().replyTo);
    preparer.SetHtmlPart(doc->Extras().sendHtml);
    PreparedMail mail;
    preparer.Prepare(doc->Records().GetRecord(static_cast<std::size_t>(index)).text, mail);
    mail.address = RemoveSpaces(ToBytes(address));

    std::vector<CheckFinding> findings = CheckMailContent(mail, static_cast<std::size_t>(index), input);
    if (const auto problem = CheckRecipients(mail.address))
        findings.insert(findings.begin(), CheckFinding{static_cast<std::size_t>(index), problem->first, problem->second});
    if (!findings.empty()) {
        QString text = QObject::tr("The test mail has problems:");
        for (const CheckFinding& finding : findings)
            text += QLatin1Char('\n') + FromBytes(finding.text);
        text += QLatin1Char('\n') + QObject::tr("Send it anyway?");
        if (AskMessage(parent, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }

    // The test mail goes out as the run's mails would: same form, same account.
    const std::optional<MailFormat> mailFormat = MailFormatForRun(parent);
    if (!mailFormat)
        return;
    CTransportConfig config;
    if (!LoadRunAccount(parent, &config.account))
        return;
    config.server = server;
    config.sender = sender;
    config.mailFormat = *mailFormat;
    config.timeout = std::chrono::seconds(ReadIntWriteBack(settings::kSocketTimeout));
    // One mail on its own thread behind a window-modal progress window, so the program keeps
    // painting and the user can cancel, but the document cannot change or close meanwhile. The
    // thread owns copies of everything it uses.
    std::atomic<bool> cancelled{false};
    config.abortRequested = [&cancelled] { return cancelled.load(); };
    QPointer<QWidget> guard(parent);
    QProgressDialog progress(QObject::tr("Sending the test mail to %1...").arg(FromBytes(mail.address)),
                             QObject::tr("Cancel"), 0, 0, parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    bool delivered = false;
    std::string error;
    QEventLoop loop;
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&cancelled] { cancelled.store(true); });
    std::thread worker([&] {
        delivered = SendMail(config, mail.address, mail.subject, mail.body, mail.attachments, nullptr, &error);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    progress.show();
    loop.exec();
    worker.join();
    progress.reset();
    progress.close();
    ApplyToolTipSetting();
    if (!guard)
        return;
    if (delivered)
        ShowMessage(guard, QObject::tr("The test mail of record %1 was sent to %2.").arg(index + 1).arg(FromBytes(mail.address)),
                    QMessageBox::Information);
    else
        ShowMessage(guard, QObject::tr("The test mail could not be sent: %1").arg(FromBytes(error)));
}

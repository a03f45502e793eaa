/*
 * Checks a document's mailing before sending and asks the user about the findings.
 * CheckChildMailing gathers document values and settings into one input and runs the check;
 * CheckBeforeSend shows any findings in a dialog and turns the answer into its result. No value
 * means stop, an empty map means nothing is held back, and otherwise the map comes from
 * CollectHeldBack. ConfirmSend is a separate yes/no question.
 */
#include "app/sendcheck.h"

#include "app/childframe.h"
#include "app/tooltipsetting.h"
#include "common/latin1.h"
#include "common/messagebox.h"
#include "document/mailingextras.h"
#include "document/quillerydoc.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"
#include "run/checkmailingdlg.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"

namespace {

CRecordListBox* RecordListOf(const CChildFrame* child)
{
    CDestinationsView* pane = child->Panes().destinations;
    return pane ? pane->findChild<CRecordListBox*>() : nullptr;
}

}  // namespace

MailingCheckResult CheckChildMailing(CChildFrame* child, MailingCheckInput* input)
{
    CQuilleryDoc* doc = child->Document();
    // Committed first, so that an edit still open in the record pane is part of what is checked.
    doc->CommitRecordEdit();
    MailingCheckInput checkInput;
    checkInput.subject = doc->Subject();
    checkInput.body = doc->Body();
    checkInput.emailField = doc->EmailFieldName();
    checkInput.separator = doc->Separator();
    checkInput.fieldNames = doc->m_fieldNames;
    checkInput.cc = doc->Extras().cc;
    checkInput.bcc = doc->Extras().bcc;
    checkInput.replyTo = doc->Extras().replyTo;
    checkInput.charsPerLine = ReadIntWriteBack(settings::kCharsPerLine);
    // Loaded along with the sender but not needed by the check.
    std::string server;
    (void)LoadTransportSettings(server, checkInput.sender);
    MailingCheckResult result = CheckMailing(doc->Records().Records(), checkInput);
    // Moved out only after CheckMailing has used it; CheckBeforeSend passes it on to
    // CollectHeldBack, which thus works with the same values as the check.
    if (input)
        *input = std::move(checkInput);
    return result;
}

std::optional<std::map<std::size_t, HeldBackRecord>> CheckBeforeSend(QWidget* parent, CChildFrame* child,
                                                                     bool tellWhenReady, bool* asked,
                                                                     std::size_t* checkedCount)
{
    MailingCheckInput input;
    const MailingCheckResult result = CheckChildMailing(child, &input);
    // Both outputs are set before the first return, so the caller gets them even when the result
    // is empty.
    if (asked)
        *asked = !result.findings.empty();
    if (checkedCount)
        *checkedCount = result.checkedCount;
    if (result.findings.empty() && tellWhenReady) {
        ShowMessage(parent, QObject::tr("All %1 active records are ready to be sent.").arg(result.checkedCount),
                    QMessageBox::Information);
        return std::nullopt;
    }
    if (result.findings.empty())
        return std::map<std::size_t, HeldBackRecord>();
    CCheckMailingDlg dialog(parent, result);
    if (CRecordListBox* records = RecordListOf(child)) {
        // The list is the context object, so the connection ends if the list is destroyed and the
        // captured pointer is not used afterwards.
        QObject::connect(&dialog, &CCheckMailingDlg::recordRequested, records, [records](int index) {
            const QModelIndex row = records->model()->index(index, 0);
            records->setCurrentIndex(row);
            records->scrollTo(row);
        });
    }
    const int answer = dialog.exec();
    ApplyToolTipSetting();
    if (answer == CCheckMailingDlg::kSendAll)
        return std::map<std::size_t, HeldBackRecord>();
    // Closing the dialog in another way than with the two send answers ends up here as well.
    if (answer != CCheckMailingDlg::kSendReady)
        return std::nullopt;
    return CollectHeldBack(child->Document()->Records().Records(), input, result);
}

bool ConfirmSend(QWidget* parent, std::size_t mailCount, const std::string& server, const std::string& sender)
{
    if (ReadIntWriteBack(settings::kConfirmSend) == 0)
        return true;
    // With 5 mails the first arg fills %1 and leaves %2 and %3; the singular text starts with
    // those two. The two-argument arg fills both in one pass, so a percent sign in the server name
    // is not taken for a marker.
    const QString text = (mailCount == 1 ? QObject::tr("Send 1 mail through %2 from %3?")
                                         : QObject::tr("Send %1 mails through %2 from %3?").arg(mailCount))
                             .arg(FromBytes(server), FromBytes(sender));
    return AskMessage(parent, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

/*
 * Adds a replacement text and two buttons to the find dialog and acts on the document window
 * active at the click. Replace only posts a request, and the pane fetches the values later through
 * FillRequest; Replace All reads them at once and runs inside an undo step. Both record the find
 * text in the history first, even when no document window is open.
 */
#include "app/replacedlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/childframe.h"
#include "common/latin1.h"
#include "document/documentundo.h"
#include "editor/messageview.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"

namespace {

constexpr int kReplaceWidthUnits = 227;
constexpr int kReplaceHeightUnits = 95;

}  // namespace

// One static history serves all instances, so it outlasts a closed dialog. The constructor can
// pass it to the base class because it does not belong to the object being built.
CFindHistory& CReplaceDlg::History()
{
    static CFindHistory history;
    return history;
}

CReplaceDlg::CReplaceDlg(CMainFrame* mainFrame)
    : CFindDlg(mainFrame, QStringLiteral("Replace"), History(), kReplaceWidthUnits, kReplaceHeightUnits)
{
    m_pReplaceEdit = new QLineEdit(this);
    m_pReplaceEdit->setObjectName(QStringLiteral("replaceText"));
    m_pReplaceEdit->setAccessibleName(QStringLiteral("Replace With"));
    auto* replaceLabel = new QLabel(QStringLiteral("Replace With"), this);
    replaceLabel->setBuddy(m_pReplaceEdit);
    Grid()->addWidget(replaceLabel, 1, 0);
    Grid()->addWidget(m_pReplaceEdit, 1, 1);

    m_pReplace = new QPushButton(QStringLiteral("Replace"), this);
    m_pReplace->setObjectName(QStringLiteral("replace"));
    m_pReplaceAll = new QPushButton(QStringLiteral("Replace All"), this);
    m_pReplaceAll->setObjectName(QStringLiteral("replaceAll"));
    // Order of the column: Find Next, Replace, Replace All, Close.
    ButtonColumn()->insertWidget(1, m_pReplace);
    ButtonColumn()->insertWidget(2, m_pReplaceAll);
    connect(m_pReplace, &QPushButton::clicked, this, &CReplaceDlg::Replace);
    connect(m_pReplaceAll, &QPushButton::clicked, this, &CReplaceDlg::ReplaceAll);
    // The order of these two calls matters: the second continues the chain from the edit the first
    // one placed, giving find text, replacement, target.
    setTabOrder(FindCombo(), m_pReplaceEdit);
    setTabOrder(m_pReplaceEdit, TargetCombo());
    // expandedTo takes the larger value in each dimension, so the dialog can grow to fit the added
    // widgets but does not shrink.
    resize(size().expandedTo(sizeHint()));
}

QString CReplaceDlg::ReplaceText() const
{
    return m_pReplaceEdit->text();
}

void CReplaceDlg::FillRequest(CReplaceRequest& request) const
{
    request.findText = ToBytes(FindText());
    request.forward = m_direction == 1;
    request.matchCase = MatchCase();
    request.replacement = ToBytes(ReplaceText());
}

void CReplaceDlg::Replace()
{
    const QString findText = FindText();
    UpdateHistory(findText);
    if (CChildFrame* frame = ActiveDocumentWindow()) {
        m_direction = 1;
        // Posted, so the pane replaces after this button's handling is over, with the values
        // the dialog holds then.
        if (SearchTarget() == QLatin1String(kTargetMessage))
            QMetaObject::invokeMethod(frame->Panes().message, "ReplaceOne", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(frame->Panes().destinations, "ReplaceOne", Qt::QueuedConnection);
    }
    // The posted ReplaceOne runs after this function has returned, so FillRequest sees the
    // restored find text.
    RestoreFindText(findText);
}

void CReplaceDlg::ReplaceAll()
{
    const QString findText = FindText();
    UpdateHistory(findText);
    if (CChildFrame* frame = ActiveDocumentWindow()) {
        const std::string find = ToBytes(findText);
        const std::string replacement = ToBytes(ReplaceText());
        if (SearchTarget() == QLatin1String(kTargetMessage)) {
            // The lambda captures locals by reference, so it has to be run before MessageUndoStep
            // returns; the same holds for RecordUndoStep below.
            MessageUndoStep(frame->Document(), QStringLiteral("Replace All"), [&] {
                frame->Panes().message->ReplaceAllInMessage(find, true, MatchCase(), replacement);
            });
        } else {
            RecordUndoStep(frame->Document(), QStringLiteral("Replace All"), [&] {
                frame->Panes().destinations->RecordList()->ReplaceAllInRecords(find, MatchCase(), replacement);
            });
        }
    }
    RestoreFindText(findText);
}

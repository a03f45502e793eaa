#include "records/destinationsview.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>

#include "common/replacerequest.h"
#include "common/tooltipsetting.h"
#include "document/mailingextras.h"
#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"
#include "records/dialogunits.h"
#include "records/messagepreview.h"
#include "records/messagepreviewdlg.h"
#include "records/recordlistbox.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"

namespace {

// The sender shown by every preview: the address loaded last since the program started; a
// failed load leaves the previous one.
std::string& SenderBuffer()
{
    static std::string sender;
    return sender;
}

CDestinationsView::ReplaceRequestSource& ReplaceSource()
{
    static CDestinationsView::ReplaceRequestSource source;
    return source;
}

}  // namespace

CDestinationsView::CDestinationsView(CQuilleryDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_pDoc(doc)
    , m_pLabel(new QLabel(QStringLiteral("Records:"), this))
    , m_pList(new CRecordListBox(doc, this))
{
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    m_pLabel->setFont(bold);
    m_pLabel->setBuddy(m_pList);
    m_pList->setToolTip(QStringLiteral("Records list"));

    const CDialogUnits du(font());
    m_pLabel->setGeometry(du.X(7), du.Y(6), std::max(du.X(42), m_pLabel->sizeHint().width()),
                          std::max(du.Y(8), m_pLabel->sizeHint().height()));
    m_pList->move(du.X(7), du.Y(20));
    setMinimumSize(du.X(7) * 2 + 100, du.Y(20) + du.X(7) + 3 * 16);

    connect(m_pList, &CRecordListBox::previewRequested, this, &CDestinationsView::PreviewRecord);
    connect(qApp, &QApplication::focusChanged, this, &CDestinationsView::OnFocusChanged);
}

CDestinationsView::~CDestinationsView()
{
    // The pane's own controls let go of the focus as they are destroyed; by then the pane is
    // no longer one to react.
    disconnect(qApp, nullptr, this, nullptr);
}

void CDestinationsView::SetMessageFontSource(FontSource source)
{
    m_fontSource = std::move(source);
}

const std::vector<CRecord>& CDestinationsView::Records() const
{
    return m_pList->List().Records();
}

void CDestinationsView::SetRecords(std::vector<CRecord> records)
{
    m_pList->SetRecords(std::move(records));
}

void CDestinationsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QPoint origin = m_pList->pos();
    m_pList->resize(std::max(0, width() - 2 * origin.x()), std::max(0, height() - origin.x() - origin.y()));
    update();
}

void CDestinationsView::OnFocusChanged(QWidget* old, QWidget* now)
{
    // The pane is deactivated when the focus goes from it to another part of the same
    // window (another pane, another document); a dialog or a menu taking the focus leaves
    // the pane active. So does the menu bar, which takes the focus while Alt is pressed alone
    // and hands it back on Escape: the open record edit goes on.
    if (!old || !now || !isAncestorOf(old) || isAncestorOf(now) || now->window() != window()
        || qobject_cast<QMenuBar*>(now))
        return;
    m_pList->CommitEdit();
}

void CDestinationsView::PreviewRecord(int)
{
    m_pList->CommitEdit();
    // The pressed mark follows its record through the commit and vanishes with it, so it
    // names the record to preview; a removed record has nothing to show.
    const int row = m_pList->PreviewedIndex();
    if (row < 0 || row >= static_cast<int>(m_pList->List().GetCount()))
        return;

    CMessagePreviewInput input;
    if (m_pDoc) {
        input.subjectTemplate = m_pDoc->Subject();
        input.bodyTemplate = m_pDoc->Body();
        input.separator = m_pDoc->Separator();
        input.emailFieldName = m_pDoc->EmailFieldName();
        input.fieldNames = m_pDoc->m_fieldNames;
        input.ccTemplate = m_pDoc->Extras().cc;
        input.bccTemplate = m_pDoc->Extras().bcc;
        input.replyToTemplate = m_pDoc->Extras().replyTo;
        input.sendHtml = m_pDoc->Extras().sendHtml;
    }
    std::string server;
    (void)LoadTransportSettings(server, SenderBuffer());
    input.lineWidth = ReadIntWriteBack(settings::kCharsPerLine);

    const std::string recordText = m_pList->List().GetRecord(static_cast<std::size_t>(row)).text;
    const CMessagePreview preview = BuildMessagePreview(input, recordText);
    const QFont messageFont = m_fontSource ? m_fontSource() : font();
    {
        CMessagePreviewDlg dialog(preview.subject, SenderBuffer(), preview.to, preview.body, messageFont, this,
                                  preview.html);
        dialog.exec();
    }
    ApplyToolTipSetting();
    m_pList->SetPreviewedIndex(-1);
}

void CDestinationsView::SetReplaceRequestSource(ReplaceRequestSource source)
{
    ReplaceSource() = std::move(source);
}

int CDestinationsView::ReplaceOne()
{
    CReplaceRequest request;
    if (!ReplaceSource() || !ReplaceSource()(request))
        return -1;
    m_pList->ReplaceInRecords(request.findText, request.matchCase, request.replacement);
    return 0;
}

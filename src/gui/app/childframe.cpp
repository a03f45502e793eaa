#include "app/childframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSplitter>

#include "common/messagebox.h"
#include "common/tooltipsetting.h"
#include "document/quillerydoc.h"
#include "editor/edittoolsview.h"
#include "editor/messageview.h"
#include "recordfiles/csvdrop.h"
#include "recordfiles/databaseview.h"
#include "records/destinationsview.h"

namespace {

const char* const kDocumentFilter = "Quillery Files (*.qlr)";
const char* const kDocumentSuffix = "QLR";

// A pane squeezed below the size its controls need scrolls instead of overlapping them,
// as a form view does.
QScrollArea* WrapPane(QWidget* pane)
{
    auto* area = new QScrollArea;
    area->setWidget(pane);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setMinimumSize(CChildFrame::kMinimumCellSize, CChildFrame::kMinimumCellSize);
    return area;
}

QSplitter* NewSplitter(Qt::Orientation orientation, QWidget* parent)
{
    auto* splitter = new QSplitter(orientation, parent);
    splitter->setChildrenCollapsible(false);
    splitter->setOpaqueResize(true);
    return splitter;
}

}  // namespace

QString WithDocumentExtension(const QString& path)
{
    if (QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + QLatin1String(kDocumentSuffix);
}

CChildFrame::CChildFrame(QWidget* parent)
    : QWidget(parent)
    , m_pDoc(new CQuilleryDoc(this))
{
    BuildPanes();
    AcceptCsvDrops(this, Document());
    connect(m_pDoc, &CQuilleryDoc::titleChanged, this, &CChildFrame::UpdateTitle);
    connect(m_pDoc, &CQuilleryDoc::modifiedChanged, this, &CChildFrame::UpdateTitle);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { TrackFocus(now); });
    UpdateTitle();
}

CChildFrame::~CChildFrame()
{
    // The panes go before the document they show (children die in creation order, and the
    // document came first); the focus moving while they go concerns no pane any more.
    disconnect(qApp, nullptr, this, nullptr);
    delete m_pRows;
    m_pRows = m_pTop = m_pBottom = nullptr;
    m_panes = CPaneSet();
    m_pActivePane = nullptr;
}

void CChildFrame::BuildPanes()
{
    // Every pane is a view of the document; the window only lays them out.
    m_panes.message = new CMessageView(m_pDoc);
    m_panes.destinations = new CDestinationsView(m_pDoc);
    m_panes.editTools = new CEditToolsView(m_pDoc);
    m_panes.database = new CDatabaseView(m_pDoc);
    m_pDoc->SetWindow(this);

    m_pRows = NewSplitter(Qt::Vertical, this);
    m_pTop = NewSplitter(Qt::Horizontal, m_pRows);
    m_pBottom = NewSplitter(Qt::Horizontal, m_pRows);
    m_pTop->addWidget(WrapPane(m_panes.message));
    m_pTop->addWidget(WrapPane(m_panes.editTools));
    m_pBottom->addWidget(WrapPane(m_panes.destinations));
    m_pBottom->addWidget(WrapPane(m_panes.database));

    // The first row and column keep their size when the window grows; the others take the rest.
    m_pRows->setStretchFactor(0, 0);
    m_pRows->setStretchFactor(1, 1);
    for (QSplitter* half : {m_pTop, m_pBottom}) {
        half->setStretchFactor(0, 0);
        half->setStretchFactor(1, 1);
        half->setSizes({kFirstColumnWidth, kFirstColumnWidth});
    }
    m_pRows->setSizes({kFirstRowHeight, kFirstRowHeight * 3});

    // One grid has one column bar: moving it in either half moves it in the other.
    auto follow = [](QSplitter* from, QSplitter* to) {
        connect(from, &QSplitter::splitterMoved, to, [from, to] { to->setSizes(from->sizes()); });
    };
    follow(m_pTop, m_pBottom);
    follow(m_pBottom, m_pTop);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pRows);

    // The tags go to the body at its caret, and the preview shows the message in the font the
    // message pane shows it in: both belong to the message pane's view, not to the document.
    CMessageView* message = m_panes.message;
    connect(m_panes.editTools, &CEditToolsView::insertRequested, message, &CMessageView::InsertText);
    m_panes.destinations->SetMessageFontSource([message] { return message->MessageFont(); });
    m_pActivePane = m_panes.message;
}

QWidget* CChildFrame::PaneAt(int index) const
{
    // Row by row, the order in which F6 walks the grid.
    switch (index) {
    case 0: return m_panes.message;
    case 1: return m_panes.editTools;
    case 2: return m_panes.destinations;
    case 3: return m_panes.database;
    default: return nullptr;
    }
}

void CChildFrame::TrackFocus(QWidget* now)
{
    if (!now)
        return;
    for (int i = 0; i < 4; ++i) {
        QWidget* pane = PaneAt(i);
        if (pane == now || pane->isAncestorOf(now)) {
            SetActivePane(pane);
            return;
        }
    }
}

void CChildFrame::SetActivePane(QWidget* pane)
{
    if (pane == m_pActivePane)
        return;
    m_pActivePane = pane;
    emit activePaneChanged(pane);
}

int CChildFrame::HelpContext() const
{
    if (m_pActivePane == m_panes.message)
        return CMessageView::kHelpContext;
    if (m_pActivePane == m_panes.destinations)
        return CDestinationsView::kHelpContext;
    if (m_pActivePane == m_panes.editTools)
        return CEditToolsView::kHelpContext;
    if (m_pActivePane == m_panes.database)
        return CDatabaseView::kHelpContext;
    return 0;
}

void CChildFrame::ActivateNextPane(bool previous)
{
    int current = 0;
    for (int i = 0; i < 4; ++i)
        if (PaneAt(i) == m_pActivePane)
            current = i;
    QWidget* pane = PaneAt((current + (previous ? 3 : 1)) % 4);
    SetActivePane(pane);
    // The pane's first control that takes the keyboard; the pane itself when it has none.
    QWidget* target = pane;
    for (QWidget* w = pane->nextInFocusChain(); w && w != pane; w = w->nextInFocusChain()) {
        if (pane->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(pane) && (w->focusPolicy() & Qt::TabFocus)) {
            target = w;
            break;
        }
    }
    target->setFocus(Qt::OtherFocusReason);
}

void CChildFrame::UpdateTitle()
{
    // No "[*]" modified mark: a maximised document's title is shown inside the main window's,
    // "Quillery - [Message1]", where the mark showed as a stray "*".
    setWindowTitle(m_pDoc->Title());
    setWindowModified(m_pDoc->IsModified());
    emit titleChanged();
}

bool CChildFrame::Save()
{
    if (m_pDoc->PathName().isEmpty())
        return SaveAs();
    return SaveTo(m_pDoc->PathName());
}

bool CChildFrame::SaveAs()
{
    QFileDialog dialog(this, tr("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QLatin1String(kDocumentFilter));
    dialog.setDefaultSuffix(QLatin1String(kDocumentSuffix));
    const QString current = m_pDoc->PathName();
    dialog.selectFile(current.isEmpty() ? WithDocumentExtension(m_pDoc->Title()) : current);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    ApplyToolTipSetting();
    if (!chosen)
        return false;
    // Desktop portals may hand back the name as typed, without the default suffix.
    return SaveTo(WithDocumentExtension(dialog.selectedFiles().constFirst()));
}

bool CChildFrame::SaveTo(const QString& path)
{
    QString error;
    if (!m_pDoc->SaveFile(path, &error)) {
        ShowMessage(this, error, QMessageBox::Warning);
        return false;
    }
    emit saved(path);
    return true;
}

bool CChildFrame::CanClose()
{
    if (m_pDoc->m_bIdle.load() == 0) {
        ShowMessage(this, tr("Please wait until the send process terminates"), QMessageBox::Information);
        return false;
    }
    if (!m_pDoc->IsModified())
        return true;
    const auto answer = AskMessage(this, tr("Save changes to %1?").arg(m_pDoc->Title()),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                                   QMessageBox::Cancel, QMessageBox::Warning);
    if (answer == QMessageBox::Yes)
        return Save();
    return answer == QMessageBox::No;
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (CanClose())
        event->accept();
    else
        event->ignore();
}

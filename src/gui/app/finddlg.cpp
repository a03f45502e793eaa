/*
 * Searches the active document for the text typed in a modeless dialog, either in the message or
 * in the record list. FindNext() drives it: it takes the text, records it in the history, runs the
 * search on the chosen pane and puts the text back into the box. The history is a static object
 * that outlives the dialogs, so a newly opened Find dialog offers earlier searches. The second
 * constructor builds the common controls and takes caption, history and size as parameters.
 */
#include "app/finddlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "common/latin1.h"
#include "common/messagebox.h"
#include "editor/messageview.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"

namespace {

constexpr int kFindWidthUnits = 228;
constexpr int kFindHeightUnits = 95;

// Dialog units as a dialog template means them: a quarter of the average character width
// across, an eighth of the character height down.
QSize DialogUnitsToPixels(const QWidget* widget, int widthUnits, int heightUnits)
{
    const QFontMetrics metrics(widget->font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters divided by 26 give twice the average width; adding 1 before halving rounds to
    // nearest. An advance of 364 gives 14, then 15 / 2 = 7, so 228 units become 228 * 7 / 4 = 399
    // pixels.
    const int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = metrics.height();
    return QSize(widthUnits * baseX / 4, heightUnits * baseY / 8);
}

}  // namespace

QStringList CFindHistory::Entries() const
{
    return QStringList(m_entries.begin(), m_entries.end());
}

// Adds a search text unless a listed entry already begins with it, ignoring case: with "Hello
// World" in the list, "hello" changes nothing. The check reads the combo, not the stored entries,
// so a list that starts empty lets a text through that the history already holds.
void CFindHistory::Update(QComboBox* combo, const QString& findText)
{
    // The list may still hold the empty slots the Find dialog opened with; an empty entry
    // begins with no text but the empty one.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(findText, Qt::CaseInsensitive))
            return;
    }
    combo->clear();
    // Shifting runs from the end so that each entry is copied before it is overwritten; the oldest
    // one drops out.
    for (int i = kSize - 1; i > 0; --i)
        m_entries[i] = m_entries[i - 1];
    m_entries[0] = findText;
    for (const QString& entry : m_entries) {
        if (!entry.isEmpty())
            combo->addItem(entry);
    }
}

CFindHistory& CFindDlg::History()
{
    // Created on first use and kept until the program ends.
    static CFindHistory history;
    return history;
}

CFindDlg::CFindDlg(CMainFrame* mainFrame)
    : CFindDlg(mainFrame, QStringLiteral("Find"), History(), kFindWidthUnits, kFindHeightUnits)
{
    // Only the Find dialog shows its history on opening; the Replace dialog's list starts empty.
    m_pFindCombo->clear();
    // Filling an empty combo selects its first item, so the edit text is set afterwards.
    m_pFindCombo->addItems(m_history.Entries());
    m_pFindCombo->setEditText(m_history.Newest());
}

CFindDlg::CFindDlg(CMainFrame* mainFrame, const QString& caption, CFindHistory& history, int widthUnits,
                   int heightUnits)
    : QDialog(mainFrame)
    , m_pMainFrame(mainFrame)
    , m_history(history)
{
    // Closing deletes the dialog, so holders of a pointer to it must guard or reset it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    BuildControls(caption, widthUnits, heightUnits);
    m_pFindCombo->setEditText(m_history.Newest());
    connect(m_pFindNext, &QPushButton::clicked, this, &CFindDlg::FindNext);
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::close);
}

void CFindDlg::BuildControls(const QString& caption, int widthUnits, int heightUnits)
{
    setWindowTitle(caption);
    setAccessibleName(caption);

    m_pFindCombo = new QComboBox(this);
    m_pFindCombo->setEditable(true);
    // The history decides what the list holds, not the combo's own Enter handling.
    m_pFindCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pFindCombo->setDuplicatesEnabled(true);
    // No completion from the history: "ab" must stay "ab" even when "abc" was searched before.
    m_pFindCombo->setCompleter(nullptr);
    m_pFindCombo->setObjectName(QStringLiteral("findText"));
    m_pTargetCombo = new QComboBox(this);
    m_pTargetCombo->setObjectName(QStringLiteral("searchTarget"));
    // Sorted list: "Message" comes before "Records" and is the start value.
    m_pTargetCombo->addItems({QLatin1String(kTargetMessage), QLatin1String(kTargetRecords)});
    m_pTargetCombo->setCurrentIndex(0);
    m_pMatchCase = new QCheckBox(QStringLiteral("Match Case"), this);
    m_pMatchCase->setObjectName(QStringLiteral("matchCase"));

    auto* findLabel = new QLabel(QStringLiteral("Find What"), this);
    findLabel->setBuddy(m_pFindCombo);
    auto* targetLabel = new QLabel(QStringLiteral("Search"), this);
    targetLabel->setBuddy(m_pTargetCombo);
    m_pFindCombo->setAccessibleName(QStringLiteral("Find What"));
    m_pTargetCombo->setAccessibleName(QStringLiteral("Search"));

    m_pGrid = new QGridLayout;
    m_pGrid->addWidget(findLabel, 0, 0);
    m_pGrid->addWidget(m_pFindCombo, 0, 1);
    m_pGrid->addWidget(targetLabel, 2, 0);
    m_pGrid->addWidget(m_pTargetCombo, 2, 1);
    m_pGrid->addWidget(m_pMatchCase, 3, 0, 1, 2);
    m_pGrid->setColumnStretch(1, 1);
    // The empty last row takes up spare height and keeps the controls together at the top.
    m_pGrid->setRowStretch(4, 1);

    m_pFindNext = new QPushButton(QStringLiteral("Find Next"), this);
    m_pFindNext->setObjectName(QStringLiteral("findNext"));
    // Enter in the dialog triggers the default button, so it starts a search.
    m_pFindNext->setDefault(true);
    m_pClose = new QPushButton(QStringLiteral("Close"), this);
    m_pClose->setObjectName(QStringLiteral("close"));
    m_pButtons = new QVBoxLayout;
    m_pButtons->addWidget(m_pFindNext);
    m_pButtons->addWidget(m_pClose);
    m_pButtons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(m_pGrid, 1);
    layout->addLayout(m_pButtons);

    // The size hint is a lower bound, so large fonts or wide styles do not cut off controls. It is
    // asked for last, when the layout is complete.
    resize(DialogUnitsToPixels(this, widthUnits, heightUnits).expandedTo(sizeHint()));
}

QString CFindDlg::FindText() const
{
    return m_pFindCombo->currentText();
}

bool CFindDlg::MatchCase() const
{
    return m_pMatchCase->isChecked();
}

QString CFindDlg::SearchTarget() const
{
    return m_pTargetCombo->currentText();
}

// Looked up for each search, because the user can switch documents while the modeless dialog stays
// open.
CChildFrame* CFindDlg::ActiveDocumentWindow() const
{
    return m_pMainFrame ? m_pMainFrame->ActiveChildFrame() : nullptr;
}

void CFindDlg::UpdateHistory(const QString& findText)
{
    m_history.Update(m_pFindCombo, findText);
}

void CFindDlg::RestoreFindText(const QString& findText)
{
    m_pFindCombo->setEditText(findText);
}

void CFindDlg::FindNext()
{
    const QString findText = FindText();
    // An empty text is refused before it can reach the history or the search.
    if (findText.isEmpty()) {
        QApplication::beep();
        m_pFindCombo->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Recorded before searching, so a text that is not found, or is searched with no document
    // open, enters the history too.
    UpdateHistory(findText);
    if (CChildFrame* frame = ActiveDocumentWindow()) {
        const std::string bytes = ToBytes(findText);
        if (SearchTarget() == QLatin1String(kTargetMessage)) {
            if (!frame->Panes().message->FindInMessage(bytes, true, MatchCase())) {
                QApplication::beep();
                ShowMessage(this, QStringLiteral("Cannot find the string '") + findText + QLatin1Char('\''));
            }
        } else {
            // The result of the record search is not examined here, unlike that of the message
            // search.
            frame->Panes().destinations->RecordList()->FindInRecords(bytes, MatchCase());
        }
    }
    // Rebuilding the list in UpdateHistory() can change the edit text, so the copy taken at the
    // start is written back.
    RestoreFindText(findText);
}

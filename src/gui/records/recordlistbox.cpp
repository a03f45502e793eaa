/*
 * Connects the record list's view to its model and, if there is one, to the document. Records, run
 * cursor and preview mark live in the model, and most methods forward to it; the view adds the
 * caret, the selection and the repaint. Edits made through the view call MarkModified, which
 * reaches the document. DeleteSelected leaves that call to its caller, as DeleteKey shows.
 */
#include "records/recordlistbox.h"

#include <QMetaObject>
#include <algorithm>

#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"
#include "records/inplaceedit.h"
#include "records/recordlistdelegate.h"

// Without a document the list makes a model of its own, with itself as Qt parent, so the model is
// destroyed with it. The document's model is only borrowed.
CRecordListBox::CRecordListBox(CQuilleryDoc* doc, QWidget* parent)
    : CEditableListView(CRecordListDelegate::kMarkAreaWidth, parent)
    , m_pDoc(doc)
    , m_pModel(doc ? doc->RecordModel() : new CRecordListModel(nullptr, this))
    , m_pDelegate(new CRecordListDelegate(this))
{
    setObjectName(QStringLiteral("recordList"));
    setAccessibleName(tr("Records list"));
    setModel(m_pModel);
    setItemDelegate(m_pDelegate);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Needs the model set above, since setModel also installs a new selection model.
    SetCaretRow(0, false);
    if (doc) {
        // The rows draw the e-mail value in blue, which depends on these three.
        m_pDelegate->SetDisplayReferences(&doc->Separator(), &doc->EmailFieldName(), &doc->m_fieldNames);
        for (auto changed : {&CQuilleryDoc::separatorChanged, &CQuilleryDoc::emailFieldNameChanged,
                             &CQuilleryDoc::fieldNamesChanged})
            connect(doc, changed, this, &CRecordListBox::RefreshDisplay);
        connect(doc, &CQuilleryDoc::recordEditCommitRequested, this, [this] { CommitEdit(); });
        // Whole-list changes (loading, the record commands) put the caret on the first record.
        connect(m_pModel, &QAbstractItemModel::modelReset, this, [this] { SetCaretRow(0, false); });
    }
}

CRecordListBox::~CRecordListBox() = default;

const CRecordList& CRecordListBox::List() const
{
    return m_pModel->List();
}

void CRecordListBox::SetRecords(std::vector<CRecord> records)
{
    m_pModel->SetRecords(std::move(records));
    // Also needed for a list without a document, where the constructor makes no modelReset
    // connection.
    SetCaretRow(0, false);
}

void CRecordListBox::ChangeRecords(const std::function<void(CRecordList&)>& change)
{
    m_pModel->ChangeRecords(change);
    SetCaretRow(0, false);
}

void CRecordListBox::SetDisplayReferences(const std::string* separator, const std::string* emailFieldName,
                                          const std::vector<std::string>* fieldNames)
{
    m_pDelegate->SetDisplayReferences(separator, emailFieldName, fieldNames);
    RefreshDisplay();
}

void CRecordListBox::RefreshDisplay()
{
    viewport()->update();
}

void CRecordListBox::DeleteSelected()
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    if (rows.empty())
        return;
    // Both the caret count and the block search below rely on sorted rows without duplicates.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    // Moves the caret up by the number of deleted rows above it. Deleting rows 2, 3 and 5 with the
    // caret on 5 gives 5 - 2 = 3, where the old row 6 ends up. It is read before the removals,
    // which can move the current row.
    int caret = CaretRow();
    caret -= static_cast<int>(std::lower_bound(rows.begin(), rows.end(), caret) - rows.begin());
    selectionModel()->clearSelection();
    m_pModel->BeginEditStep(QStringLiteral("Delete Records"));
    // From the bottom up, one contiguous block at a time, so the rows below keep their numbers.
    std::size_t end = rows.size();
    // For rows 2, 3 and 5 this removes row 5 first, then the two rows from 2.
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        m_pModel->removeRows(rows[begin], static_cast<int>(end - begin));
        end = begin;
    }
    // Keeps one row to edit when everything was deleted; done before EndEditStep, so it belongs to
    // the same step as the removal.
    if (m_pModel->rowCount() == 0)
        m_pModel->insertRows(0, 1);
    m_pModel->EndEditStep();
    // The caret is negative if there was no current row; it then goes to the first.
    SetCaretRow(std::max(caret, 0), false);
}

void CRecordListBox::SetAllActive(bool active)
{
    m_pModel->SetAllActive(active);
    MarkModified();
}

std::optional<std::string> CRecordListBox::GetNextActiveRecord(bool reset)
{
    return m_pModel->GetNextActiveRecord(reset);
}

void CRecordListBox::MarkCurrentRecord(RecordMark mark, int value)
{
    m_pModel->MarkCurrentRecord(mark, value);
}

std::ptrdiff_t CRecordListBox::RunCursor() const
{
    return m_pModel->RunCursor();
}

void CRecordListBox::SetRunCursor(std::ptrdiff_t cursor)
{
    m_pModel->SetRunCursor(cursor);
}

int CRecordListBox::PreviewedIndex() const
{
    return m_pModel->PreviewedIndex();
}

void CRecordListBox::SetPreviewedIndex(int row)
{
    m_pModel->SetPreviewedIndex(row);
}

void CRecordListBox::MarkPressed(int row, int x)
{
    const int width = viewport()->width();
    // In a viewport 200 wide, x from 185 is the Sent column, 169 to 184 Active, and anything
    // further left counts as Preview. MarkToolTip splits the columns at the same widths.
    if (x > width - 16) {
        m_pModel->ToggleSent(row);
        MarkModified();
    } else if (x > width - 32) {
        m_pModel->ToggleActive(row);
        MarkModified();
    } else {
        m_pModel->SetPreviewedIndex(row);
        // The mark shows at once, but the signal waits until the mouse press has been handled.
        // With `this` as context, the call is dropped if the list is destroyed first. A preview
        // does not mark the document modified.
        QMetaObject::invokeMethod(this, [this, row] { emit previewRequested(row); }, Qt::QueuedConnection);
    }
}

void CRecordListBox::DeleteKey()
{
    DeleteSelected();
    MarkModified();
}

void CRecordListBox::MarkModified()
{
    if (m_pDoc)
        m_pDoc->SetModifiedFlag(true);
}

// Opening the editor already counts as a change, before anything is typed.
void CRecordListBox::OnEditorOpened()
{
    MarkModified();
}

QString CRecordListBox::MarkToolTip(int fromRight) const
{
    if (fromRight < 16)
        return QStringLiteral("Sent: click to switch");
    if (fromRight < 32)
        return QStringLiteral("Active: click to switch");
    return QStringLiteral("Preview the message to this record");
}

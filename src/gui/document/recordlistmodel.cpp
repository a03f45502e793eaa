/*
 * Presents a CRecordList as a flat, editable Qt list with active, sent and preview marks, and
 * turns the views' row edits into undo steps. An edit changes the list first, tells the views, and
 * then pushes a step whose first redo does nothing. Later undo and redo calls go through
 * InsertRecords, RemoveRecords and PutRecord, which push nothing themselves, so replaying a step
 * cannot record another. Replacing or rebuilding the whole list is a model reset that drops the
 * preview mark and leaves at least one record.
 */
#include "document/recordlistmodel.h"

#include <QUndoCommand>
#include <QUndoStack>

#include "common/latin1.h"

namespace {

// Rows a view inserted (`inserted` true) or removed, with the removed records.
class CRowsStep : public QUndoCommand {
public:
    CRowsStep(CRecordListModel* model, int row, std::vector<CRecord> records, bool inserted)
        : QUndoCommand(inserted ? QStringLiteral("Insert Record") : QStringLiteral("Delete Records"))
        , m_pModel(model)
        , m_nRow(row)
        , m_records(std::move(records))
        , m_bInserted(inserted)
    {
    }
    // The same id as CRowEditStep, because QUndoStack offers a pushed command to the one before it
    // only when their ids match. This class keeps the default mergeWith, which refuses.
    int id() const override { return 2; }
    int Row() const { return m_nRow; }
    bool RemovesOneRow() const { return !m_bInserted && m_records.size() == 1; }
    void undo() override { Apply(!m_bInserted); }
    void redo() override
    {
        // Pushed after the view's edit was made.
        if (m_bFirstRedo) {
            // QUndoStack::push calls redo at once; without this flag the rows would be inserted or
            // removed twice.
            m_bFirstRedo = false;
            return;
        }
        Apply(m_bInserted);
    }

private:
    void Apply(bool insert)
    {
        // For a deletion of rows 2 and 3, undo passes true and puts both records back at row 2,
        // and redo passes false and removes two rows from there.
        if (insert)
            m_pModel->InsertRecords(m_nRow, m_records);
        else
            m_pModel->RemoveRecords(m_nRow, static_cast<int>(m_records.size()));
    }

    CRecordListModel* m_pModel;
    int m_nRow;
    std::vector<CRecord> m_records;
    bool m_bInserted;
    bool m_bFirstRedo = true;
};

// A view's edit of one row: its text or one of its marks.
class CRowEditStep : public QUndoCommand {
public:
    CRowEditStep(CRecordListModel* model, int row, CRecord before, CRecord after, const QString& text)
        : QUndoCommand(text)
        , m_pModel(model)
        , m_nRow(row)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }
    int id() const override { return 2; }

    // An editor emptied its record, which then went: one step.
    bool mergeWith(const QUndoCommand* other) override
    {
        // Merges only the removal of this same row, alone, right after its text became empty.
        // Emptying row 4 and then removing row 4 leaves one step. Once merged, a further removal
        // at that row number concerns a different record, so m_bThenRemoved refuses it.
        const auto* rows = dynamic_cast<const CRowsStep*>(other);
        if (m_bThenRemoved || !rows || !rows->RemovesOneRow() || rows->Row() != m_nRow || !m_after.text.empty())
            return false;
        m_bThenRemoved = true;
        return true;
    }

    void undo() override
    {
        // After a merge the row is gone, so it has to be inserted again, with the record as it was
        // before the text was emptied; otherwise the row still exists and is overwritten.
        if (m_bThenRemoved)
            m_pModel->InsertRecords(m_nRow, {m_before});
        else
            m_pModel->PutRecord(m_nRow, m_before);
    }
    void redo() override
    {
        // Pushed after the view's edit was made: the views have seen that change once.
        if (m_bFirstRedo) {
            m_bFirstRedo = false;
            return;
        }
        // The emptied text need not be restored first, since the row goes anyway.
        if (m_bThenRemoved)
            m_pModel->RemoveRecords(m_nRow, 1);
        else
            m_pModel->PutRecord(m_nRow, m_after);
    }

private:
    CRecordListModel* m_pModel;
    int m_nRow;
    CRecord m_before;
    CRecord m_after;
    bool m_bFirstRedo = true;
    bool m_bThenRemoved = false;
};

}  // namespace

CRecordListModel::CRecordListModel(CRecordList* list, QObject* parent)
    : QAbstractListModel(parent)
    , m_ownList(list ? nullptr : std::make_unique<CRecordList>())
    , m_list(list ? list : m_ownList.get())
{
    // No reset signals are needed here, as nothing can be connected to the model yet.
    EnsureOneRecord();
}

CRecordListModel::~CRecordListModel() = default;

int CRecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_list->GetCount());
}

QVariant CRecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CRecord& record = m_list->GetRecord(static_cast<std::size_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FromBytes(record.text);
    case ActiveRole:
        return record.active != 0;
    case SentRole:
        return record.sent != 0;
    case PreviewedRole:
        return index.row() == m_nPreviewedIndex;
    case Qt::AccessibleDescriptionRole:
        // The marks as assistive technology reads them.
        return QString::fromLatin1(record.active ? "active" : "inactive")
               + QString::fromLatin1(record.sent ? ", sent" : ", not sent");
    default:
        return {};
    }
}

bool CRecordListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount())
        return false;
    const auto row = static_cast<std::size_t>(index.row());
    // A copy, because the next call changes the record in place and the undo step needs the old
    // values.
    const CRecord before = m_list->GetRecord(row);
    m_list->SetText(row, ToBytes(value.toString()));
    RowChanged(index.row(), {Qt::DisplayRole, Qt::EditRole});
    // Has to follow the change: PushRowEdit reads the new state from the list.
    PushRowEdit(index.row(), before, QStringLiteral("Edit Record"));
    return true;
}

Qt::ItemFlags CRecordListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool CRecordListModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > rowCount() || count < 1)
        return false;
    std::vector<CRecord> records(static_cast<std::size_t>(count));
    // The blank records are inserted before they are moved into the undo step; the other order
    // would insert an empty vector.
    InsertRecords(row, records);
    if (Recording())
        m_pUndoStack->push(new CRowsStep(this, row, std::move(records), true));
    return true;
}

// Does no range check and records no step. The row must lie within 0 to rowCount(), and the
// records must not be empty, since Qt expects a last row no smaller than the first.
void CRecordListModel::InsertRecords(int row, const std::vector<CRecord>& records)
{
    const int count = static_cast<int>(records.size());
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_list->InsertRange(static_cast<std::size_t>(row), records);
    // The mark stays with its record: with three records inserted at row 2, a mark on 4 moves to
    // 7.
    if (m_nPreviewedIndex >= row)
        m_nPreviewedIndex += count;
    endInsertRows();
}

bool CRecordListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    std::vector<CRecord> removed;
    // The records are copied before RemoveRecords erases them, and only when a step will need
    // them.
    if (Recording()) {
        const std::vector<CRecord>& all = m_list->Records();
        removed.assign(all.begin() + row, all.begin() + row + count);
    }
    RemoveRecords(row, count);
    if (Recording())
        m_pUndoStack->push(new CRowsStep(this, row, std::move(removed), false));
    return true;
}

// Like InsertRecords, relies on the caller for a valid range and leaves recording to removeRows.
void CRecordListModel::RemoveRecords(int row, int count)
{
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_list->EraseRange(static_cast<std::size_t>(row), static_cast<std::size_t>(count));
    // The pressed mark follows its record; it goes when its record goes.
    if (m_nPreviewedIndex >= row + count)
        m_nPreviewedIndex -= count;
    else if (m_nPreviewedIndex >= row)
        m_nPreviewedIndex = -1;
    endRemoveRows();
}

void CRecordListModel::SetRecords(std::vector<CRecord> records)
{
    beginResetModel();
    m_list->Assign(std::move(records));
    m_nPreviewedIndex = -1;
    // Done inside the reset, so views find the blank record already there and need no separate
    // insert signal.
    EnsureOneRecord();
    endResetModel();
}

// The callback gets the bare list and may reorder or drop anything, so the model reports a reset
// and forgets the preview row instead of trying to follow it. No undo step is pushed here.
void CRecordListModel::ChangeRecords(const std::function<void(CRecordList&)>& change)
{
    beginResetModel();
    change(*m_list);
    m_nPreviewedIndex = -1;
    EnsureOneRecord();
    endResetModel();
}

void CRecordListModel::ToggleActive(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const auto index = static_cast<std::size_t>(row);
    const CRecord before = m_list->GetRecord(index);
    // Any nonzero mark becomes 0, and 0 becomes 1.
    m_list->SetActive(index, before.active != 0 ? 0 : 1);
    RowChanged(row, {ActiveRole});
    PushRowEdit(row, before, QStringLiteral("Toggle Active"));
}

void CRecordListModel::ToggleSent(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const auto index = static_cast<std::size_t>(row);
    const CRecord before = m_list->GetRecord(index);
    m_list->SetSent(index, before.sent != 0 ? 0 : 1);
    RowChanged(row, {SentRole});
    PushRowEdit(row, before, QStringLiteral("Toggle Sent"));
}

void CRecordListModel::SetAllActive(bool active)
{
    m_list->SetAllActive(active);
    // An empty list has no first or last index to report. Unlike ToggleActive, this pushes no undo
    // step.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {ActiveRole, SentRole});
}

std::optional<std::string> CRecordListModel::GetNextActiveRecord(bool reset)
{
    return m_list->GetNextActiveRecord(reset);
}

void CRecordListModel::MarkCurrentRecord(RecordMark mark, int value)
{
    // Views are told only when the list returns the row it marked. No undo step is pushed, so
    // marks set this way cannot be undone one by one.
    if (const std::optional<std::size_t> row = m_list->MarkCurrentRecord(mark, value))
        RowChanged(static_cast<int>(*row), {ActiveRole, SentRole});
}

std::ptrdiff_t CRecordListModel::RunCursor() const
{
    return m_list->Cursor();
}

void CRecordListModel::SetRunCursor(std::ptrdiff_t cursor)
{
    m_list->SetCursor(cursor);
}

void CRecordListModel::SetPreviewedIndex(int row)
{
    if (row == m_nPreviewedIndex)
        return;
    const int old = m_nPreviewedIndex;
    // Stored before either signal, so both rows read the new state: moving from 2 to 5, row 2
    // reports false and row 5 true.
    m_nPreviewedIndex = row;
    RowChanged(old, {PreviewedRole});
    RowChanged(row, {PreviewedRole});
}

void CRecordListModel::PutRecord(int row, const CRecord& record)
{
    if (row < 0 || row >= rowCount())
        return;
    const auto index = static_cast<std::size_t>(row);
    m_list->SetText(index, record.text);
    m_list->SetActive(index, record.active);
    m_list->SetSent(index, record.sent);
    // One signal after all three values are in, so views do not repaint a half-restored record.
    RowChanged(row, {Qt::DisplayRole, Qt::EditRole, ActiveRole, SentRole});
}

void CRecordListModel::BeginEditStep(const QString& text)
{
    // Steps pushed from here until EndEditStep become children of one macro and are undone
    // together, so the two calls must be paired.
    if (Recording())
        m_pUndoStack->beginMacro(text);
}

void CRecordListModel::EndEditStep()
{
    if (!Recording())
        return;
    const int before = m_pUndoStack->count();
    m_pUndoStack->endMacro();
    // A step that changed nothing would be an Undo that does nothing.
    const QUndoCommand* top = m_pUndoStack->command(m_pUndoStack->count() - 1);
    // No children means that nothing was pushed since BeginEditStep. A smaller count means the
    // stack dropped old steps on closing the macro, and then nothing is taken off.
    if (m_pUndoStack->count() >= before && top && top->childCount() == 0) {
        const_cast<QUndoCommand*>(top)->setObsolete(true);
        // For an obsolete command QUndoStack::undo runs no undo code but deletes it from the
        // stack, so the records stay as they are.
        m_pUndoStack->undo();
    }
}

void CRecordListModel::PushRowEdit(int row, const CRecord& before, const QString& text)
{
    const CRecord& after = m_list->GetRecord(static_cast<std::size_t>(row));
    // An editor closed without a change is no step.
    if (!Recording() || (after.text == before.text && after.active == before.active && after.sent == before.sent))
        return;
    m_pUndoStack->push(new CRowEditStep(this, row, before, after, text));
}

void CRecordListModel::RowChanged(int row, const QList<int>& roles)
{
    // The range check lets callers pass -1 or a row that no longer exists, as SetPreviewedIndex
    // may.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row), index(row), roles);
}

void CRecordListModel::EnsureOneRecord()
{
    // Sends no signals itself, so it belongs inside a reset or in the constructor.
    if (m_list->IsEmpty())
        m_list->Append(CRecord{});
}

#include "document/recordlistmodel.h"

#include "common/latin1.h"

CRecordListModel::CRecordListModel(CRecordList* list, QObject* parent)
    : QAbstractListModel(parent)
    , m_ownList(list ? nullptr : std::make_unique<CRecordList>())
    , m_list(list ? list : m_ownList.get())
{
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
    default:
        return {};
    }
}

bool CRecordListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount())
        return false;
    m_list->SetText(static_cast<std::size_t>(index.row()), ToBytes(value.toString()));
    RowChanged(index.row(), {Qt::DisplayRole, Qt::EditRole});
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
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_list->InsertRange(static_cast<std::size_t>(row), std::vector<CRecord>(static_cast<std::size_t>(count)));
    if (m_nPreviewedIndex >= row)
        m_nPreviewedIndex += count;
    endInsertRows();
    return true;
}

bool CRecordListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_list->EraseRange(static_cast<std::size_t>(row), static_cast<std::size_t>(count));
    // The pressed mark follows its record; it goes when its record goes.
    if (m_nPreviewedIndex >= row + count)
        m_nPreviewedIndex -= count;
    else if (m_nPreviewedIndex >= row)
        m_nPreviewedIndex = -1;
    endRemoveRows();
    return true;
}

void CRecordListModel::SetRecords(std::vector<CRecord> records)
{
    beginResetModel();
    m_list->Assign(std::move(records));
    m_nPreviewedIndex = -1;
    EnsureOneRecord();
    endResetModel();
}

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
    m_list->SetActive(index, m_list->GetRecord(index).active != 0 ? 0 : 1);
    RowChanged(row, {ActiveRole});
}

void CRecordListModel::ToggleSent(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const auto index = static_cast<std::size_t>(row);
    m_list->SetSent(index, m_list->GetRecord(index).sent != 0 ? 0 : 1);
    RowChanged(row, {SentRole});
}

void CRecordListModel::SetAllActive(bool active)
{
    m_list->SetAllActive(active);
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {ActiveRole, SentRole});
}

std::optional<std::string> CRecordListModel::GetNextActiveRecord(bool reset)
{
    return m_list->GetNextActiveRecord(reset);
}

void CRecordListModel::MarkCurrentRecord(RecordMark mark, int value)
{
    if (const std::optional<std::size_t> row = m_list->MarkCurrentRecord(mark, value))
        RowChanged(static_cast<int>(*row), {ActiveRole, SentRole});
}

void CRecordListModel::SetPreviewedIndex(int row)
{
    if (row == m_nPreviewedIndex)
        return;
    const int old = m_nPreviewedIndex;
    m_nPreviewedIndex = row;
    RowChanged(old, {PreviewedRole});
    RowChanged(row, {PreviewedRole});
}

void CRecordListModel::RowChanged(int row, const QList<int>& roles)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row), index(row), roles);
}

void CRecordListModel::EnsureOneRecord()
{
    if (m_list->IsEmpty())
        m_list->Append(CRecord{});
}

/*
 * Presents a vector of byte strings as a flat, editable Qt list and remembers which row carries
 * the preview mark. Text is converted by FromBytes and ToBytes on its way to and from Qt, while
 * Name and SetNames pass the bytes as they are. Methods that move rows change the vector and the
 * mark between the begin and end calls, so listeners woken by the end signal find both in step.
 */
#include "document/fieldlistmodel.h"

#include "common/latin1.h"

// m_ownNames is declared ahead of m_names, so it is already filled when m_names takes its pointer;
// swapping the two fields would break the null case.
CFieldListModel::CFieldListModel(std::vector<std::string>* names, QObject* parent)
    : QAbstractListModel(parent)
    , m_ownNames(names ? nullptr : std::make_unique<std::vector<std::string>>())
    , m_names(names ? names : m_ownNames.get())
{
}

CFieldListModel::~CFieldListModel() = default;

int CFieldListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_names->size());
}

QVariant CFieldListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FromBytes((*m_names)[static_cast<std::size_t>(index.row())]);
    case PreviewedRole:
        return index.row() == m_nPreviewedIndex;
    default:
        return {};
    }
}

bool CFieldListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount())
        return false;
    (*m_names)[static_cast<std::size_t>(index.row())] = ToBytes(value.toString());
    // The document skips a change that names PreviewedRole alone; these roles make it rebuild its
    // field names.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags CFieldListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool CFieldListModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > rowCount() || count < 1)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_names->insert(m_names->begin() + row, static_cast<std::size_t>(count), std::string());
    // A mark on row 3 moves to 5 when two rows go in at 3, and stays when they go in at 4.
    if (m_nPreviewedIndex >= row)
        m_nPreviewedIndex += count;
    endInsertRows();
    return true;
}

bool CFieldListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_names->erase(m_names->begin() + row, m_names->begin() + row + count);
    // With rows 2 and 3 removed, a mark on 5 moves to 3, a mark on 3 becomes -1 and a mark on 1
    // stays.
    if (m_nPreviewedIndex >= row + count)
        m_nPreviewedIndex -= count;
    else if (m_nPreviewedIndex >= row)
        m_nPreviewedIndex = -1;
    endRemoveRows();
    return true;
}

std::string CFieldListModel::Name(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return (*m_names)[static_cast<std::size_t>(row)];
}

void CFieldListModel::SetNames(std::vector<std::string> names)
{
    beginResetModel();
    *m_names = std::move(names);
    m_nPreviewedIndex = -1;
    endResetModel();
}

void CFieldListModel::InsertName(int row, std::string name)
{
    // With three names, row -1 or 9 gives 3, an append.
    const int at = (row < 0 || row > rowCount()) ? rowCount() : row;
    // One insertion with its name, so observers see the new entry once.
    beginInsertRows(QModelIndex(), at, at);
    m_names->insert(m_names->begin() + at, std::move(name));
    if (m_nPreviewedIndex >= at)
        ++m_nPreviewedIndex;
    endInsertRows();
}

void CFieldListModel::SetPreviewedIndex(int row)
{
    if (row == m_nPreviewedIndex)
        return;
    const int old = m_nPreviewedIndex;
    m_nPreviewedIndex = row;
    for (int r : {old, row})
        if (r >= 0 && r < rowCount())
            emit dataChanged(index(r), index(r), {PreviewedRole});
}

void CFieldListModel::RefreshAll()
{
    // Naming no roles means anything may have changed, so the document rebuilds its field names
    // here too.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

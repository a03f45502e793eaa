/*
 * Shows the totals of one record model at a time in a label. Follow swaps the model together with
 * its signal connections, and the connected signals lead to Refresh, which recounts all rows
 * instead of adjusting kept totals.
 */
#include "app/recordcountindicator.h"

#include <QAbstractItemModel>

#include "document/recordlistmodel.h"

CRecordCountIndicator::CRecordCountIndicator(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("recordCount"));
    setAccessibleName(QStringLiteral("Record count"));
}

void CRecordCountIndicator::Follow(QAbstractItemModel* model)
{
    if (model == m_pModel)
        return;
    // Otherwise changes in the model left behind would still set off recounts of the new one.
    if (m_pModel)
        disconnect(m_pModel, nullptr, this, nullptr);
    m_pModel = model;
    if (model) {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &CRecordCountIndicator::Refresh);
        connect(model, &QAbstractItemModel::dataChanged, this, &CRecordCountIndicator::Refresh);
        connect(model, &QAbstractItemModel::modelReset, this, &CRecordCountIndicator::Refresh);
        connect(model, &QAbstractItemModel::layoutChanged, this, &CRecordCountIndicator::Refresh);
    }
    Refresh();
}

void CRecordCountIndicator::Refresh()
{
    // The QPointer also reads null once the model has been destroyed.
    if (!m_pModel) {
        clear();
        return;
    }
    const int count = m_pModel->rowCount();
    int active = 0;
    int sent = 0;
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = m_pModel->index(row, 0);
        // The two counts are independent: a record that is active and sent adds one to each.
        active += index.data(CRecordListModel::ActiveRole).toBool() ? 1 : 0;
        sent += index.data(CRecordListModel::SentRole).toBool() ? 1 : 0;
    }
    setText(QStringLiteral("%1 records, %2 active, %3 sent").arg(count).arg(active).arg(sent));
}

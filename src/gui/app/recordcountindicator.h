#pragma once

#include <QLabel>
#include <QPointer>

class QAbstractItemModel;

// The status-bar pane that counts the active document's records: "3 records, 2 active, 1 sent".
// It follows a record list model (CRecordListModel's ActiveRole and SentRole) and is empty
// while it follows none.
class CRecordCountIndicator : public QLabel {
    Q_OBJECT
public:
    explicit CRecordCountIndicator(QWidget* parent = nullptr);

    // Follows `model` (nullptr: none) from now on; the count is shown at once.
    void Follow(QAbstractItemModel* model);

private:
    void Refresh();

    QPointer<QAbstractItemModel> m_pModel;
};

#pragma once

#include <QAbstractListModel>
#include <memory>
#include <string>
#include <vector>

// The Qt model of the data-field list: one row per field name (bytes), empty names allowed.
// DisplayRole and EditRole give the name (ISO-8859-1), PreviewedRole whether the row's preview
// mark is shown pressed. setData(EditRole) replaces a name; insertRows adds empty names.
// GUI thread only.
class CFieldListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PreviewedRole = Qt::UserRole + 1 };

    // Works on `names` (not owned; it must outlive the model), or on a list of its own when
    // `names` is null.
    explicit CFieldListModel(std::vector<std::string>* names = nullptr, QObject* parent = nullptr);
    ~CFieldListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    const std::vector<std::string>& Names() const { return *m_names; }
    // The name of `row`; empty for an empty name or a row that does not exist.
    std::string Name(int row) const;
    // Replaces every name (an empty vector leaves the list empty).
    void SetNames(std::vector<std::string> names);
    // Inserts before `row`; at or past the end, appends.
    void InsertName(int row, std::string name);

    int PreviewedIndex() const { return m_nPreviewedIndex; }
    void SetPreviewedIndex(int row);

    // Repaint every row (the e-mail field name they are compared with changed).
    void RefreshAll();

private:
    std::unique_ptr<std::vector<std::string>> m_ownNames;
    std::vector<std::string>* m_names;
    int m_nPreviewedIndex = -1;
};

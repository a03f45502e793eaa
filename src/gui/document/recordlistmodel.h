#pragma once

#include <QAbstractListModel>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/recordlist.h"

// The Qt model over one document's core record list (CRecordList). One row
// per record; no painting here (CRecordListDelegate does that). Rows are read on demand, so
// a list of 100,000 records costs nothing per record beyond the core list itself.
//
// Roles: DisplayRole and EditRole give the record text (ISO-8859-1); ActiveRole, SentRole and
// PreviewedRole give truth values. setData(EditRole) replaces the text. insertRows adds
// default records ("", active, not sent); removeRows removes records.
// With an undo stack set, the views' edits (setData, insertRows, removeRows, ToggleActive,
// ToggleSent) are pushed as steps on it; the whole-list calls are not (the commands that make
// them record themselves), nor are the send cursor's marks.
// GUI thread only.
class QUndoStack;

class CRecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ActiveRole = Qt::UserRole + 1, SentRole, PreviewedRole };

    // Works on `list` (not owned; it must outlive the model), or on a list of its own when
    // `list` is null. An empty list gets one default record.
    explicit CRecordListModel(CRecordList* list = nullptr, QObject* parent = nullptr);
    ~CRecordListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    const CRecordList& List() const { return *m_list; }

    // Replaces every record; an empty vector leaves one default record.
    void SetRecords(std::vector<CRecord> records);
    // Runs `change` on the core list and then refreshes every view (a model reset). For the
    // whole-list commands; the list is left as `change` leaves it, except that an empty list
    // gets one default record.
    void ChangeRecords(const std::function<void(CRecordList&)>& change);

    // Flip one mark (0 becomes 1, any other value 0). Out-of-range rows are ignored.
    void ToggleActive(int row);
    void ToggleSent(int row);
    // Every record active (or not) and not sent.
    void SetAllActive(bool active);

    // The send cursor of the core list, with a repaint of the marked row.
    std::optional<std::string> GetNextActiveRecord(bool reset);
    void MarkCurrentRecord(RecordMark mark, int value);
    // The send cursor's position, and putting it back there (CRecordList::SetCursor).
    std::ptrdiff_t RunCursor() const;
    void SetRunCursor(std::ptrdiff_t cursor);

    // Row whose preview mark is shown pressed; -1 for none.
    int PreviewedIndex() const { return m_nPreviewedIndex; }
    void SetPreviewedIndex(int row);

    // The stack the views' edits go to (not owned; null: none), and whether they go there now.
    void SetUndoStack(QUndoStack* stack) { m_pUndoStack = stack; }
    bool RecordsEdits() const { return m_bRecordsEdits; }
    void SetRecordsEdits(bool records) { m_bRecordsEdits = records; }

    // The views' edits between the two calls are one step named `text` (none when they changed
    // nothing). Calls pair up; they do nothing while edits are not recorded.
    void BeginEditStep(const QString& text);
    void EndEditStep();

    // For the undo steps: put a row back as it was, and insert or remove rows, unrecorded.
    void PutRecord(int row, const CRecord& record);
    void InsertRecords(int row, const std::vector<CRecord>& records);
    void RemoveRecords(int row, int count);

private:
    bool Recording() const { return m_pUndoStack && m_bRecordsEdits; }
    void PushRowEdit(int row, const CRecord& before, const QString& text);

    void RowChanged(int row, const QList<int>& roles);
    void EnsureOneRecord();

    std::unique_ptr<CRecordList> m_ownList;
    CRecordList* m_list;
    int m_nPreviewedIndex = -1;
    QUndoStack* m_pUndoStack = nullptr;
    bool m_bRecordsEdits = true;
};

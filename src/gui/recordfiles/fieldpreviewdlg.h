#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CRecordList;
class CSplitLB;
class QLabel;
class QListView;
class QPushButton;

// The modal Field Preview: for every active record with text, the record's e-mail value next
// to its value of one field, in record order, under a two-column header ("Destination",
// "Field") whose divider is kept under the settings entry "FieldPreviewDlg". Reads the records
// and changes nothing; the records are walked without the send cursor, so a mailing that is
// running keeps its place.
class CFieldPreviewDlg : public QDialog {
    Q_OBJECT
public:
    using Entry = std::pair<std::string, std::string>;  // (e-mail value, field value)
    // Receives "Checking <record>" while the list fills and "" at the end.
    using StatusSink = std::function<void(const std::string& text)>;

    // `records` must outlive the dialog. `status` may be empty.
    CFieldPreviewDlg(const std::string& fieldName, const std::string& emailFieldName, const std::string& separator,
                     const std::vector<std::string>& fieldNames, const CRecordList& records, StatusSink status,
                     QWidget* parent = nullptr);
    ~CFieldPreviewDlg() override;

    // Fills the list (once; later calls do nothing). Runs by itself when the dialog is first
    // shown; between records it lets the program handle up to five waiting events, and it stops
    // early when the dialog is closed meanwhile.
    void Fill();
    bool IsFilled() const { return m_bFilled; }

    const std::vector<Entry>& Entries() const;

    QLabel* Label() const { return m_pLabel; }
    CSplitLB* Header() const { return m_pHeader; }
    QListView* List() const { return m_pList; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CEntryModel;
    class CEntryDelegate;

    std::string m_fieldName;
    std::string m_emailFieldName;
    std::string m_separator;
    std::vector<std::string> m_fieldNames;
    const CRecordList& m_records;
    StatusSink m_status;
    QLabel* m_pLabel;
    CSplitLB* m_pHeader;
    QListView* m_pList;
    QPushButton* m_pOk;
    CEntryModel* m_pModel;
    bool m_bFilled = false;
    bool m_bFilling = false;
    bool m_bFillQueued = false;
    bool m_bClosed = false;
};

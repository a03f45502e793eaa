#pragma once

#include <QDialog>
#include <QPointer>
#include <string>
#include <utility>
#include <vector>

#include "run/runreport.h"

class CQuilleryDoc;
class QLabel;
class QPushButton;
class QTreeWidget;

// The report after a run, shown without blocking (it comes after the run's closing message
// boxes): the counts of sent, failed, skipped and left records, the failed and skipped records
// with their reasons, "Reactivate Failed" (the failed records become active again, as long as
// their text is still what the run sent to), "Save Report..." (every record the run took, as
// CSV) and "Close". Deletes itself when closed.
class CRunReportDlg : public QDialog {
    Q_OBJECT
public:
    // `records` and `doc` (not owned, may go away) are the run's list and document.
    CRunReportDlg(QWidget* parent, CRunReport report, CQuilleryDoc* doc);

    QLabel* SummaryLabel() const { return m_pSummary; }
    QTreeWidget* RecordTable() const { return m_pTable; }
    QPushButton* ReactivateButton() const { return m_pReactivate; }
    QPushButton* SaveButton() const { return m_pSave; }

    // The report as CSV (RFC 4180; CR LF line ends): a header, then one row per record.
    static std::string ToCsv(const CRunReport& report);
    // Writes ToCsv to `path`; false when it cannot be written.
    bool SaveTo(const QString& path) const;
    // Activates the failed records whose text is unchanged; returns how many.
    int ReactivateFailed();

private:
    void ChooseFileAndSave();

    CRunReport m_report;
    QPointer<CQuilleryDoc> m_pDoc;
    // (index, text) of each failed record as the run left it.
    std::vector<std::pair<std::size_t, std::string>> m_failed;
    QLabel* m_pSummary;
    QTreeWidget* m_pTable;
    QPushButton* m_pReactivate;
    QPushButton* m_pSave;
};

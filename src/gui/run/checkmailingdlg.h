#pragma once

#include <QDialog>

#include "check/preflight.h"

class QLabel;
class QPushButton;
class QTreeWidget;

// The findings of the check before a mailing leaves, one row per finding (record number and
// problem), with the three ways on: "Send the N ready records" (those without findings),
// "Send all" and "Cancel" (the default). Activating a row (double-click, Enter) asks for its
// record to be shown through recordRequested; the dialog stays open.
class CCheckMailingDlg : public QDialog {
    Q_OBJECT
public:
    // exec() answers one of these (Cancel also when the dialog is closed).
    enum Answer { kCancel = QDialog::Rejected, kSendReady = 2, kSendAll = 3 };

    CCheckMailingDlg(QWidget* parent, const MailingCheckResult& result);

    QTreeWidget* FindingList() const { return m_pList; }
    QPushButton* SendReadyButton() const { return m_pSendReady; }
    QPushButton* SendAllButton() const { return m_pSendAll; }
    QPushButton* CancelButton() const { return m_pCancel; }

signals:
    // `index` is the record's 0-based index in the list.
    void recordRequested(int index);

private:
    QLabel* m_pSummary;
    QTreeWidget* m_pList;
    QPushButton* m_pSendReady;
    QPushButton* m_pSendAll;
    QPushButton* m_pCancel;
};

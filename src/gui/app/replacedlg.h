#pragma once

#include "app/finddlg.h"

class QLineEdit;
struct CReplaceRequest;

// The modeless Replace dialog (caption "Replace"): Find Next as in CFindDlg, Replace (posted to
// the message pane or the destinations pane, which read this dialog's values when they carry it
// out) and Replace All, on the document window active when a button is pressed. It has its own
// history, and its find-text list starts empty. Deletes itself when closed.
class CReplaceDlg : public CFindDlg {
    Q_OBJECT
public:
    static constexpr int kDialogId = 161;

    explicit CReplaceDlg(CMainFrame* mainFrame);

    static CFindHistory& History();

    QLineEdit* ReplaceEdit() const { return m_pReplaceEdit; }
    QPushButton* ReplaceButton() const { return m_pReplace; }
    QPushButton* ReplaceAllButton() const { return m_pReplaceAll; }

    QString ReplaceText() const;
    // 1: forward, the only direction the dialog searches in.
    int Direction() const { return m_direction; }

    // The values a pane's ReplaceOne reads: find text, direction, match case, replacement.
    void FillRequest(CReplaceRequest& request) const;

    // Replace: the history update, then a posted ReplaceOne to the pane of the search target.
    // An empty find text is passed on like any other.
    void Replace();
    // Replace All: the history update, then every match from the caret on is replaced.
    void ReplaceAll();

private:
    QLineEdit* m_pReplaceEdit = nullptr;
    QPushButton* m_pReplace = nullptr;
    QPushButton* m_pReplaceAll = nullptr;
    int m_direction = 1;
};

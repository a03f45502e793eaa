#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>

class CChildFrame;
class CMainFrame;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QPushButton;
class QVBoxLayout;

// The last ten find texts of one dialog kind, newest first, kept in memory for the life of the
// program. Slots never filled are empty strings. GUI thread only.
class CFindHistory {
public:
    static constexpr int kSize = 10;

    // All ten slots in order, empty ones included.
    QStringList Entries() const;
    // The newest entry (empty while nothing has been searched).
    QString Newest() const { return m_entries[0]; }

    // The history update of the search buttons: when no entry of `combo`'s list begins with
    // `findText` (ignoring case), the entries move one place back (the tenth is dropped),
    // `findText` goes in front and the list is refilled with the non-empty entries. Otherwise
    // nothing changes. The combo's edit text is not restored here.
    void Update(QComboBox* combo, const QString& findText);

    // Empties every slot (for tests that need a fresh program state).
    void Clear() { m_entries.fill(QString()); }

private:
    std::array<QString, kSize> m_entries;
};

// The modeless Find dialog (caption "Find"): searches the message pane or the record list of
// the document window that is active in `mainFrame` when Find Next is pressed. Created by the
// main frame's Find command; it deletes itself when closed. At most one exists: the owner keeps
// a guarded pointer to it.
class CFindDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 162;
    static inline const char* const kTargetMessage = "Message";
    static inline const char* const kTargetRecords = "Records";

    // The find-text list starts with all ten history slots (empty ones included) and the
    // find text with the newest entry.
    explicit CFindDlg(CMainFrame* mainFrame);

    // Program-wide history of this dialog kind; survives closing and reopening.
    static CFindHistory& History();

    // The controls, for the owner's placement and for tests.
    QComboBox* FindCombo() const { return m_pFindCombo; }
    QComboBox* TargetCombo() const { return m_pTargetCombo; }
    QCheckBox* MatchCaseBox() const { return m_pMatchCase; }
    QPushButton* FindNextButton() const { return m_pFindNext; }
    QPushButton* CloseButton() const { return m_pClose; }

    // The current values of the controls.
    QString FindText() const;
    bool MatchCase() const;
    QString SearchTarget() const;

    // Find Next: an empty find text beeps and focuses the find text; otherwise the history is
    // updated and the active document window is searched. "Cannot find the string '<text>'"
    // is shown when the message pane has no further match; the record list reports its own.
    void FindNext();

protected:
    // For CReplaceDlg: the same controls with its own caption, size and history. The replace
    // text row and buttons are added by the subclass through Grid() and ButtonColumn().
    CFindDlg(CMainFrame* mainFrame, const QString& caption, CFindHistory& history, int widthUnits,
             int heightUnits);

    CFindHistory& OwnHistory() const { return m_history; }
    // The document window searched by a button; nullptr when none is active.
    CChildFrame* ActiveDocumentWindow() const;
    QGridLayout* Grid() const { return m_pGrid; }
    QVBoxLayout* ButtonColumn() const { return m_pButtons; }
    // History update with the find text just read, then the text back into the edit field.
    void UpdateHistory(const QString& findText);
    void RestoreFindText(const QString& findText);

private:
    void BuildControls(const QString& caption, int widthUnits, int heightUnits);

    CMainFrame* m_pMainFrame;
    CFindHistory& m_history;
    QGridLayout* m_pGrid = nullptr;
    QVBoxLayout* m_pButtons = nullptr;
    QComboBox* m_pFindCombo = nullptr;
    QComboBox* m_pTargetCombo = nullptr;
    QCheckBox* m_pMatchCase = nullptr;
    QPushButton* m_pFindNext = nullptr;
    QPushButton* m_pClose = nullptr;
};

#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/panes.h"

class CQuilleryDoc;
class QPushButton;

// The tag tools: four buttons that write template tags into the message pane's body at its
// caret (over its selection), three of them through a small dialog. The tools write text only;
// what they write is never checked.
class CEditToolsView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20065;

    explicit CEditToolsView(CQuilleryDoc* doc, QWidget* parent = nullptr);

    // Called once by the document window after all four panes exist.
    void SetPanes(const CPaneSet& panes);

    // Re-evaluates which tag buttons are enabled from the data-fields pane: call after the
    // field list's selection or contents change.
    void UpdateButtons();
    // The rule itself: "<%FIELD%>" and "<%IF%>" are enabled when the field list exists and
    // either no entry is selected (`selectedName` null) or the selected name is not empty.
    // "<%FILE%>" and "<%ATTACH%>" are always enabled.
    void ApplyFieldSelection(bool fieldListExists, const std::string* selectedName);

    // The four commands (the buttons' clicks). Each dialog's Cancel writes nothing.
    void InsertField();
    void ConditionalInsert();
    void InsertFile();
    void AttachFile();

    QPushButton* FieldButton() const { return m_pField; }
    QPushButton* ConditionButton() const { return m_pCondition; }
    QPushButton* FileButton() const { return m_pFile; }
    QPushButton* AttachButton() const { return m_pAttach; }

private:
    void RefillFieldNameTable();
    void Insert(const std::string& text);

    CQuilleryDoc* m_pDoc;
    CPaneSet m_panes;
    QPushButton* m_pField;
    QPushButton* m_pCondition;
    QPushButton* m_pFile;
    QPushButton* m_pAttach;
};

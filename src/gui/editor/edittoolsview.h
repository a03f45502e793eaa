#pragma once

#include <QWidget>
#include <string>
#include <vector>

class CQuilleryDoc;
class QPushButton;

// The tag tools: four buttons that write template tags into the message body at its caret
// (over its selection), three of them through a small dialog. The tools read the field list
// from the document and hand the text on through insertRequested (the document window gives
// it to its message pane). The tools write text only; what they write is never checked.
class CEditToolsView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20065;

    // `doc` (not owned) may be null: then there is no field list to insert from.
    explicit CEditToolsView(CQuilleryDoc* doc, QWidget* parent = nullptr);

    // Re-evaluates which tag buttons are enabled from the document's field list and its
    // selected entry; runs by itself when either changes.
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

signals:
    // A tag to write at the message body's caret, over its selection.
    void insertRequested(const std::string& text);

private:
    void RefillFieldNameTable();
    void Insert(const std::string& text);

    CQuilleryDoc* m_pDoc;
    QPushButton* m_pField;
    QPushButton* m_pCondition;
    QPushButton* m_pFile;
    QPushButton* m_pAttach;
};

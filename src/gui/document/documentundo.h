#pragma once

#include <QString>
#include <QUndoCommand>
#include <functional>
#include <string>
#include <vector>

#include "records/record.h"

class CQuilleryDoc;
class QWidget;

// The steps of a document's undo stack that are not a single record's edit (those live with
// the record model). GUI thread only.

// What the record commands change: the records with their marks and the data-field values.
struct RecordCommandState {
    std::vector<CRecord> records;
    std::vector<std::string> fieldEntries;
    std::string separator;
    std::string emailField;

    static RecordCommandState Of(const CQuilleryDoc* doc);
    // Puts the state back into `doc`; its views follow the document's signals.
    void RestoreInto(CQuilleryDoc* doc) const;
    bool operator==(const RecordCommandState& other) const;
};

// Runs `change` (a whole record command, dialogs included) and, when it changed the records,
// their marks or the data fields, records it on the document's stack as one step named
// `text`. Record edits the command makes on the way are part of that step, not steps of their
// own. An open in-place editor is written back first, so its text is not folded in; one the
// command leaves open makes its own step when it closes.
void RecordUndoStep(CQuilleryDoc* doc, const QString& text, const std::function<void()>& change);

// Runs `change` (edits of the message pane) as one step named `text`; none when nothing changed.
void MessageUndoStep(CQuilleryDoc* doc, const QString& text, const std::function<void()>& change);

// Asks "Do you want to replace N records?" (Yes / No) over the document's window when the
// document has a record with text; returns true to go on (always, when it has none).
bool ConfirmReplaceRecords(CQuilleryDoc* doc);

// An edit of the subject or the body. Without a name (the message pane's typing) consecutive
// typing of single characters into the same template merges into one step, and a blank or a
// line break starting the next word opens a new one, so Undo goes back a word at a time. A
// named step (a command's) merges with nothing.
class CMessageEditCommand : public QUndoCommand {
public:
    CMessageEditCommand(CQuilleryDoc* doc, std::string subjectBefore, std::string bodyBefore, std::string subjectAfter,
                        std::string bodyAfter, const QString& name = QString());

    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override;
    void undo() override;
    void redo() override;

private:
    enum class Typing { None, Subject, Body };

    CQuilleryDoc* m_pDoc;
    std::string m_subjectBefore;
    std::string m_bodyBefore;
    std::string m_subjectAfter;
    std::string m_bodyAfter;
    Typing m_typing = Typing::None;
    bool m_bBlankTyped = false;
    bool m_bFirstRedo = true;
};

/*
 * Turns record commands and message edits into steps on a document's undo stack. RecordUndoStep()
 * snapshots the document before and after a command and pushes both states as one step;
 * MessageUndoStep() groups the edits pushed meanwhile into a macro. CMessageEditCommand holds the
 * subject and body before and after an edit and joins successive typing. Both command classes
 * expect the document to be changed already when they are pushed, so their first redo(), which
 * QUndoStack::push() calls at once, does nothing.
 */
#include "document/documentundo.h"

#include <QMessageBox>
#include <QUndoStack>
#include <algorithm>

#include "common/messagebox.h"
#include "common/tooltipsetting.h"
#include "document/quillerydoc.h"
#include "document/recordlistmodel.h"

namespace {

// Lists of different lengths are unequal, as std::equal gets both ends.
bool SameRecords(const std::vector<CRecord>& a, const std::vector<CRecord>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CRecord& x, const CRecord& y) {
        return x.text == y.text && x.active == y.active && x.sent == y.sent;
    });
}

// One whole record command: both states kept, since most commands rebuild the whole list.
class CRecordCommandStep : public QUndoCommand {
public:
    CRecordCommandStep(CQuilleryDoc* doc, const QString& text, RecordCommandState before, RecordCommandState after)
        : QUndoCommand(text)
        , m_pDoc(doc)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }

    void undo() override { m_before.RestoreInto(m_pDoc); }

    void redo() override
    {
        // Pushed after the command ran: the document already is in the new state.
        if (m_bFirstRedo) {
            m_bFirstRedo = false;
            return;
        }
        m_after.RestoreInto(m_pDoc);
    }

private:
    // Not owned; undo() and redo() write through it, so the document must outlive the step.
    CQuilleryDoc* m_pDoc;
    RecordCommandState m_before;
    RecordCommandState m_after;
    bool m_bFirstRedo = true;
};

// True when `after` is `before` with one character (or one CR LF line break) inserted or
// removed; `*typed` is then the inserted character ('\n' for a break), or '\0' for a removal.
bool OneCharacterApart(const std::string& before, const std::string& after, char* typed)
{
    const std::string& longer = after.size() > before.size() ? after : before;
    const std::string& shorter = after.size() > before.size() ? before : after;
    const std::size_t extra = longer.size() - shorter.size();
    if (extra != 1 && extra != 2)
        return false;
    // For "cat" and "cart" the first mismatch is at 2; the tails "t" and "t" agree, so 'r' was
    // inserted. Scanning the shorter text keeps both iterators in range.
    const auto mismatch = std::mismatch(shorter.begin(), shorter.end(), longer.begin());
    const std::size_t at = static_cast<std::size_t>(mismatch.first - shorter.begin());
    if (longer.compare(at + extra, std::string::npos, shorter, at, std::string::npos) != 0)
        return false;
    const std::string difference = longer.substr(at, extra);
    if (extra == 2 && difference != "\r\n")
        return false;
    *typed = after.size() > before.size() ? (extra == 2 ? '\n' : longer[at]) : '\0';
    return true;
}

}  // namespace

// Copies everything, so later changes to the document leave the snapshot alone.
RecordCommandState RecordCommandState::Of(const CQuilleryDoc* doc)
{
    return RecordCommandState{doc->Records().Records(), doc->FieldNames(), doc->Separator(), doc->EmailFieldName()};
}

void RecordCommandState::RestoreInto(CQuilleryDoc* doc) const
{
    doc->RecordModel()->SetRecords(records);
    doc->SetSeparator(separator);
    doc->SetFieldNames(fieldEntries);
    // After the fields: the name is looked up among them.
    doc->SetEmailFieldName(emailField);
}

bool RecordCommandState::operator==(const RecordCommandState& other) const
{
    return SameRecords(records, other.records) && fieldEntries == other.fieldEntries &&
           separator == other.separator && emailField == other.emailField;
}

void RecordUndoStep(CQuilleryDoc* doc, const QString& text, const std::function<void()>& change)
{
    doc->CommitRecordEdit();
    doc->CommitFieldEdit();
    RecordCommandState before = RecordCommandState::Of(doc);
    const int stepsBefore = doc->UndoStack()->count();
    CRecordListModel* model = doc->RecordModel();
    // Remembered rather than assumed to be on, so a nested call leaves recording off for the outer
    // one.
    const bool recording = model->RecordsEdits();
    model->SetRecordsEdits(false);
    change();
    model->SetRecordsEdits(recording);
    RecordCommandState after = RecordCommandState::Of(doc);
    // A command whose own edits reached the stack (none do today) keeps them as they are.
    if (after == before || doc->UndoStack()->count() != stepsBefore)
        return;
    // The stack takes ownership of the step.
    doc->UndoStack()->push(new CRecordCommandStep(doc, text, std::move(before), std::move(after)));
}

void MessageUndoStep(CQuilleryDoc* doc, const QString& text, const std::function<void()>& change)
{
    QUndoStack* stack = doc->UndoStack();
    const int stepsBefore = stack->count();
    // Commands pushed until endMacro() become children of this one.
    stack->beginMacro(text);
    change();
    stack->endMacro();
    // A macro without an edit in it would be an Undo that does nothing.
    if (stack->count() > stepsBefore && stack->command(stack->count() - 1)->childCount() == 0) {
        // command() returns a const pointer, hence the cast. Undoing an obsolete command makes the
        // stack delete it, so it leaves no redo entry either.
        const_cast<QUndoCommand*>(stack->command(stack->count() - 1))->setObsolete(true);
        stack->undo();
    }
}

bool ConfirmReplaceRecords(CQuilleryDoc* doc)
{
    const std::vector<CRecord>& records = doc->Records().Records();
    // Records without text raise no question by themselves; once one has text, the number asked
    // about covers all records.
    const bool hasText =
        std::any_of(records.begin(), records.end(), [](const CRecord& record) { return !record.text.empty(); });
    if (!hasText)
        return true;
    const QString question = records.size() == 1
                                 ? QStringLiteral("Do you want to replace 1 record?")
                                 : QStringLiteral("Do you want to replace %1 records?").arg(records.size());
    const QMessageBox::StandardButton answer =
        QMessageBox::question(doc->Window(), ProgramTitle(), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Yes);
    ApplyToolTipSetting();
    // Any answer other than Yes, including a closed box, returns false.
    return answer == QMessageBox::Yes;
}

CMessageEditCommand::CMessageEditCommand(CQuilleryDoc* doc, std::string subjectBefore, std::string bodyBefore,
                                         std::string subjectAfter, std::string bodyAfter, const QString& name)
    : QUndoCommand(name.isEmpty() ? QStringLiteral("Typing") : name)
    , m_pDoc(doc)
    , m_subjectBefore(std::move(subjectBefore))
    , m_bodyBefore(std::move(bodyBefore))
    , m_subjectAfter(std::move(subjectAfter))
    , m_bodyAfter(std::move(bodyAfter))
{
    char typed = '\0';
    // A named step keeps Typing::None, which mergeWith() refuses.
    if (!name.isEmpty())
        return;
    // Typing means that one text is unchanged and the other differs by one character; a removal
    // counts too and leaves `typed` at '\0'.
    if (m_bodyBefore == m_bodyAfter && OneCharacterApart(m_subjectBefore, m_subjectAfter, &typed))
        m_typing = Typing::Subject;
    else if (m_subjectBefore == m_subjectAfter && OneCharacterApart(m_bodyBefore, m_bodyAfter, &typed))
        m_typing = Typing::Body;
    // Typing "hi you" gives two steps: the blank refuses to join "hi", then "you" joins the blank.
    m_bBlankTyped = typed == ' ' || typed == '\t' || typed == '\r' || typed == '\n';
}

bool CMessageEditCommand::mergeWith(const QUndoCommand* other)
{
    // The stack offers only commands whose id() equals this one's, which the cast relies on.
    const auto* next = static_cast<const CMessageEditCommand*>(other);
    if (m_typing == Typing::None || next->m_typing != m_typing || next->m_bBlankTyped)
        return false;
    // The before texts stay, so one undo goes back to the start of the merged run.
    m_subjectAfter = next->m_subjectAfter;
    m_bodyAfter = next->m_bodyAfter;
    return true;
}

void CMessageEditCommand::undo()
{
    m_pDoc->SetSubject(m_subjectBefore);
    m_pDoc->SetBody(m_bodyBefore);
}

void CMessageEditCommand::redo()
{
    // Skipped on push: the caller has to have made the edit already.
    if (m_bFirstRedo) {
        m_bFirstRedo = false;
        return;
    }
    m_pDoc->SetSubject(m_subjectAfter);
    m_pDoc->SetBody(m_bodyAfter);
}

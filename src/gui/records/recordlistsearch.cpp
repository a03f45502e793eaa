// Search and replace in the records: the three routines of CRecordListBox that walk the
// records with the in-place editor.

#include <QApplication>

#include "common/latin1.h"
#include "common/messagebox.h"
#include "document/recordlistmodel.h"
#include "records/inplaceedit.h"
#include "records/recordlistbox.h"

bool CRecordListBox::OpenForSearch(int row)
{
    if (IsEditing())
        return true;
    if (!OpenEditor(row, false, true))
        return false;
    MarkModified();
    return true;
}

bool CRecordListBox::SameAsSelected(const QString& text, Qt::CaseSensitivity cs) const
{
    const QString selected = Editor()->selectedText();
    return selected.size() == text.size() && selected.compare(text, cs) == 0;
}

bool CRecordListBox::SearchForward(const QString& text, Qt::CaseSensitivity cs)
{
    CInPlaceEdit* editor = Editor();
    const QString content = editor->text();
    qsizetype start = editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
    // Starting one past a found occurrence finds overlapping ones ("aa" in "aaa" at 0, then 1).
    if (editor->hasSelectedText() && SameAsSelected(text, cs))
        ++start;
    if (start + text.size() - 1 >= content.size())
        return false;
    const qsizetype found = content.indexOf(text, start, cs);
    if (found < 0)
        return false;
    editor->setSelection(static_cast<int>(found), static_cast<int>(text.size()));
    return true;
}

// Records the routines would open, find nothing in and commit unchanged are passed over
// without an editor, so a search through 100,000 records does not build 100,000 editors.
// The outcome is the same: an empty record is removed as its commit would remove it (when
// others exist), and a record without the text is left as it was. Returns true when `row`
// was dealt with this way (it then names the next record to look at).
bool CRecordListBox::SkipRecordWithoutMatch(int& row, const QString& text, Qt::CaseSensitivity cs)
{
    if (IsEditing())
        return false;
    const std::string& record = List().GetRecord(static_cast<std::size_t>(row)).text;
    if (record.empty()) {
        if (Model()->rowCount() >= 2)
            Model()->removeRow(row);
        else
            ++row;
        return true;
    }
    if (!FromBytes(record).contains(text, cs)) {
        ++row;
        return true;
    }
    return false;
}

void CRecordListBox::ReportNotFound(const std::string& text)
{
    QApplication::beep();
    ShowMessage(this, QStringLiteral("Cannot find the string '") + FromBytes(text) + QStringLiteral("'"));
}

bool CRecordListBox::FindInRecords(const std::string& text, bool matchCase)
{
    const QString find = FromBytes(text);
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!find.isEmpty()) {
        int row = std::max(CaretRow(), 0);
        MarkModified();
        while (row < Model()->rowCount()) {
            if (SkipRecordWithoutMatch(row, find, cs))
                continue;
            if (!OpenForSearch(row))
                break;
            if (SearchForward(find, cs)) {
                FocusEditorGuarded();
                return true;
            }
            // A removed (emptied) record's place is taken by the next one: look at it next.
            if (!CommitEdit())
                ++row;
        }
    }
    ReportNotFound(text);
    SetCaretRow(0, false);
    return false;
}

bool CRecordListBox::ReplaceInRecords(const std::string& text, bool matchCase, const std::string& replacement)
{
    const QString find = FromBytes(text);
    const QString with = FromBytes(replacement);
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!find.isEmpty()) {
        int row = std::max(CaretRow(), 0);
        MarkModified();
        while (row < Model()->rowCount()) {
            if (SkipRecordWithoutMatch(row, find, cs))
                continue;
            if (!OpenForSearch(row))
                break;
            CInPlaceEdit* editor = Editor();
            bool replacedHere = false;
            if (editor->hasSelectedText() && SameAsSelected(find, cs)) {
                editor->insert(with);
                replacedHere = true;
            }
            SearchForward(find, cs);
            FocusEditorGuarded();
            if (replacedHere || editor->hasSelectedText())
                return true;
            if (!CommitEdit())
                ++row;
        }
    }
    CommitEdit();
    ReportNotFound(text);
    SetCaretRow(0, false);
    return false;
}

bool CRecordListBox::ReplaceAllInRecords(const std::string& text, bool matchCase, const std::string& replacement)
{
    const QString find = FromBytes(text);
    const QString with = FromBytes(replacement);
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    bool replacedAny = false;
    if (!find.isEmpty()) {
        int row = std::max(CaretRow(), 0);
        MarkModified();
        while (row < Model()->rowCount()) {
            if (SkipRecordWithoutMatch(row, find, cs))
                continue;
            if (!OpenForSearch(row))
                break;
            CInPlaceEdit* editor = Editor();
            if ((editor->hasSelectedText() && SameAsSelected(find, cs)) || SearchForward(find, cs)) {
                do {
                    editor->insert(with);
                    replacedAny = true;
                } while (SearchForward(find, cs));
            }
            FocusEditorGuarded();
            if (editor->hasSelectedText())
                return true;
            if (!CommitEdit())
                ++row;
        }
    }
    CommitEdit();
    if (!replacedAny)
        ReportNotFound(text);
    SetCaretRow(0, false);
    return false;
}

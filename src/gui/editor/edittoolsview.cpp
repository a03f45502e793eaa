/*
 * Turns button clicks into template tags: each command runs a modal dialog and, if it was
 * accepted, emits the resulting text through insertRequested. Commands that offer field names
 * first copy the document's list into FieldNameTable, because the dialogs fill their combos from
 * that table while being constructed. Separately, changes to the document's field list or its
 * selected entry re-evaluate which buttons are enabled.
 */
#include "editor/edittoolsview.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "common/tooltipsetting.h"
#include "document/quillerydoc.h"
#include "editor/attachfiledialog.h"
#include "editor/conditionalinsertdialog.h"
#include "editor/fieldnametable.h"
#include "editor/insertfielddialog.h"
#include "editor/insertfiledialog.h"

namespace {

QPushButton* MakeButton(QWidget* parent, const QString& text, const QString& toolTip)
{
    auto* button = new QPushButton(text, parent);
    button->setToolTip(toolTip);
    button->setAccessibleDescription(toolTip);
    return button;
}

}  // namespace

CEditToolsView::CEditToolsView(CQuilleryDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_pDoc(doc)
    , m_pField(MakeButton(this, QStringLiteral("<%FIELD%>"), tr("Insert field")))
    , m_pCondition(MakeButton(this, QStringLiteral("<%IF%>"), tr("Conditional insert field, text or file")))
    , m_pFile(MakeButton(this, QStringLiteral("<%FILE%>"), tr("Insert file")))
    , m_pAttach(MakeButton(this, QStringLiteral("<%ATTACH%>"), tr("Attach file")))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    for (QPushButton* button : {m_pField, m_pCondition, m_pFile, m_pAttach})
        layout->addWidget(button);
    layout->addStretch(1);

    connect(m_pField, &QPushButton::clicked, this, &CEditToolsView::InsertField);
    connect(m_pCondition, &QPushButton::clicked, this, &CEditToolsView::ConditionalInsert);
    connect(m_pFile, &QPushButton::clicked, this, &CEditToolsView::InsertFile);
    connect(m_pAttach, &QPushButton::clicked, this, &CEditToolsView::AttachFile);
    if (m_pDoc) {
        connect(m_pDoc, &CQuilleryDoc::currentFieldChanged, this, &CEditToolsView::UpdateButtons);
        connect(m_pDoc, &CQuilleryDoc::fieldNamesChanged, this, &CEditToolsView::UpdateButtons);
    }
    // Sets the initial state, as the signals report only later changes; it also covers the case
    // without a document.
    UpdateButtons();
}

void CEditToolsView::UpdateButtons()
{
    if (!m_pDoc) {
        ApplyFieldSelection(false, nullptr);
        return;
    }
    const int row = m_pDoc->CurrentFieldRow();
    const std::vector<std::string>& names = m_pDoc->FieldNames();
    // A negative row means that no entry is selected, which leaves the field buttons enabled.
    if (row < 0) {
        ApplyFieldSelection(true, nullptr);
        return;
    }
    // A row past the end has no name, like an empty entry.
    const std::string name = row < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(row)] : std::string();
    // The pointer refers to a local copy, which is enough because ApplyFieldSelection uses it only
    // during the call.
    ApplyFieldSelection(true, &name);
}

void CEditToolsView::ApplyFieldSelection(bool fieldListExists, const std::string* selectedName)
{
    // With a list, no selection or the name City enables both buttons, while a selected empty name
    // disables them. Without a list they are disabled whatever the name.
    const bool enabled = fieldListExists && (selectedName == nullptr || !selectedName->empty());
    m_pField->setEnabled(enabled);
    m_pCondition->setEnabled(enabled);
}

void CEditToolsView::RefillFieldNameTable()
{
    // Without a document the table is emptied, so names left by another document are not offered.
    if (!m_pDoc) {
        FieldNameTable::Refill({});
        return;
    }
    // An open edit of a field name counts.
    m_pDoc->CommitFieldEdit();
    // Read only after the commit above, otherwise a name still being typed would be missing from
    // the dialog.
    FieldNameTable::Refill(m_pDoc->FieldNames());
}

void CEditToolsView::Insert(const std::string& text)
{
    emit insertRequested(text);
}

void CEditToolsView::InsertField()
{
    // Must come before the dialog is made, since its combo is filled in the constructor.
    RefillFieldNameTable();
    CInsertFieldDialog dialog(this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Runs after Cancel as well as OK, so it stands before the test of the result.
    ApplyToolTipSetting();
    if (accepted)
        Insert(dialog.TagText());
}

void CEditToolsView::ConditionalInsert()
{
    RefillFieldNameTable();
    CConditionalInsertDialog dialog(this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ApplyToolTipSetting();
    if (accepted)
        Insert(dialog.TagText());
}

void CEditToolsView::InsertFile()
{
    // The only command of the four that does not refill the field name table first.
    CInsertFileDialog dialog(this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ApplyToolTipSetting();
    if (accepted)
        Insert(dialog.TagText());
}

void CEditToolsView::AttachFile()
{
    RefillFieldNameTable();
    CAttachFileDialog dialog(this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    ApplyToolTipSetting();
    if (!accepted)
        return;
    // Each piece goes in at the caret the previous one left, giving one contiguous tag.
    for (const std::string& piece : dialog.TagPieces())
        Insert(piece);
}

/*
 * Puts a list of field names on top of the shared in-place editing of CEditableListView. Edits go
 * through a field list model, either the one passed in or a private one, and the hooks called by
 * the base class turn keys, commits and splits into signals.
 */
#include "records/fieldlistbox.h"

#include <QMetaObject>

#include "document/fieldlistmodel.h"
#include "records/fieldlistdelegate.h"
#include "records/inplaceedit.h"

CFieldListBox::CFieldListBox(QWidget* parent)
    : CFieldListBox(nullptr, parent)
{
    // Starts the private model with one empty entry, since BeginEdit does nothing on a list
    // without rows.
    SetFieldNames({});
}

CFieldListBox::CFieldListBox(CFieldListModel* model, QWidget* parent)
    : CEditableListView(CFieldListDelegate::kMarkAreaWidth, parent)
    , m_pModel(model ? model : new CFieldListModel(nullptr, this))
    , m_pDelegate(new CFieldListDelegate(this))
{
    setObjectName(QStringLiteral("fieldList"));
    setAccessibleName(tr("Fields list"));
    setModel(m_pModel);
    setItemDelegate(m_pDelegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    if (model) {
        // A model reset clears the current index, so the caret has to be set again after each one.
        SelectRow(0);
        // A document's new list (loading, import, Clear Data Fields) starts at its first entry.
        connect(m_pModel, &QAbstractItemModel::modelReset, this, [this] { SelectRow(0); });
    }
}

CFieldListBox::~CFieldListBox() = default;

int CFieldListBox::GetCount() const
{
    return m_pModel->rowCount();
}

std::string CFieldListBox::GetFieldName(int row) const
{
    return m_pModel->Name(row);
}

const std::vector<std::string>& CFieldListBox::FieldNames() const
{
    return m_pModel->Names();
}

void CFieldListBox::Append(const std::string& name)
{
    m_pModel->InsertName(GetCount(), name);
}

void CFieldListBox::InsertAt(const std::string& name, int row)
{
    m_pModel->InsertName(row, name);
}

void CFieldListBox::DeleteAt(int row)
{
    m_pModel->removeRow(row);
}

void CFieldListBox::DeleteAll()
{
    m_pModel->SetNames({});
}

void CFieldListBox::SetFieldNames(std::vector<std::string> names)
{
    if (names.empty())
        names.emplace_back();
    m_pModel->SetNames(std::move(names));
    SelectRow(0);
}

void CFieldListBox::DeleteCurrent()
{
    int row = SelectedRow();
    if (row >= 0)
        m_pModel->removeRow(row);
    // An entry must exist before the clamp below, whose upper bound would otherwise be -1, under
    // its lower bound 0.
    if (GetCount() == 0)
        Append(std::string());
    // The caret stays at its index or falls back to the new last row: deleting row 2 of 3 leaves 2
    // entries and selects row 1. With no selection, -1 becomes 0.
    SelectRow(std::clamp(row, 0, GetCount() - 1));
}

void CFieldListBox::SelectRow(int row)
{
    SetCaretRow(row, true);
}

void CFieldListBox::SetEmailFieldName(const std::string* emailFieldName)
{
    m_pDelegate->SetEmailFieldName(emailFieldName);
    RefreshDisplay();
}

void CFieldListBox::RefreshDisplay()
{
    viewport()->update();
}

int CFieldListBox::PreviewedIndex() const
{
    return m_pModel->PreviewedIndex();
}

void CFieldListBox::SetPreviewedIndex(int row)
{
    m_pModel->SetPreviewedIndex(row);
}

void CFieldListBox::MarkPressed(int row, int)
{
    m_pModel->SetPreviewedIndex(row);
    // Queued so that receivers run after the mouse press has been handled; the mark is already set
    // by then.
    QMetaObject::invokeMethod(this, [this, row] { emit previewRequested(row); }, Qt::QueuedConnection);
}

void CFieldListBox::DeleteKey()
{
    DeleteCurrent();
    emit fieldsChanged();
}

void CFieldListBox::MarkModified()
{
    emit modifiedByKey();
}

void CFieldListBox::OnBeginEditWhileOpen()
{
    // MoveWithEditor turns this notice off before it commits; asking again for an open editor
    // turns it on.
    if (CInPlaceEdit* editor = Editor())
        editor->SetNotifyOnFocusLoss(true);
}

void CFieldListBox::AfterCommit()
{
    emit fieldsChanged();
}

void CFieldListBox::AfterSplit()
{
    // The commit inside the split has already emitted this signal, but before the new entry was
    // inserted.
    emit fieldsChanged();
}

void CFieldListBox::OnEditorFocusLost()
{
    CommitEdit();
}

QString CFieldListBox::MarkToolTip(int) const
{
    return QStringLiteral("Preview this field's values");
}

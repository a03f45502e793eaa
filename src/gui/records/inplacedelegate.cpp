/*
 * Sizes the rows and supplies the editor that a view opens over one of them. Qt calls createEditor
 * once per opening, then the geometry and data methods, which it may call again while the editor
 * is open. The filled flag is kept on the editor widget, so each new editor starts unfilled.
 */
#include "records/inplacedelegate.h"

#include "records/inplaceedit.h"
#include "records/listmarks.h"

namespace {

const char* const kFilledProperty = "quilleryEditorFilled";

}  // namespace

CInPlaceDelegate::CInPlaceDelegate(int markAreaWidth, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_nMarkAreaWidth(markAreaWidth)
{
}

QSize CInPlaceDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // A narrow hint: the list view stretches every row to its full width.
    return QSize(1, listmarks::kRowHeight);
}

QWidget* CInPlaceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const
{
    auto* editor = new CInPlaceEdit(parent);
    editor->setFont(option.font);
    return editor;
}

void CInPlaceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (editor->property(kFilledProperty).toBool())
        return;
    editor->setProperty(kFilledProperty, true);
    QStyledItemDelegate::setEditorData(editor, index);
}

void CInPlaceDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const
{
    // A row 200 pixels wide with a 16-pixel mark area gets an editor 184 wide.
    QRect rect = option.rect;
    rect.setRight(rect.right() - m_nMarkAreaWidth);
    editor->setGeometry(rect);
}

bool CInPlaceDelegate::eventFilter(QObject*, QEvent*)
{
    // The base filter, which acts on Enter, Tab, Escape and focus loss, is deliberately not
    // called.
    return false;
}

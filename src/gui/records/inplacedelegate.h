#pragma once

#include <QStyledItemDelegate>

// What the editable lists' delegates share: rows 16 pixels high that span the list, and a
// CInPlaceEdit over the text part of the row (the row minus `markAreaWidth` pixels at the
// right). The delegate leaves the editor's keys and focus loss to its list: the list decides
// when to commit (see CEditableListView), so Qt's own commit-on-Enter/Escape/focus-out is off.
class CInPlaceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CInPlaceDelegate(int markAreaWidth, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    // Fills the editor once, when it opens; later repaints of its row (a mark set by a running
    // mailing, say) leave the text being typed alone.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

    int MarkAreaWidth() const { return m_nMarkAreaWidth; }

private:
    int m_nMarkAreaWidth;
};

#pragma once

#include <QLineEdit>

// The borderless one-line editor that an editable list opens over the text part of a row.
// When its notify-on-focus-loss flag is set (the default) and it loses the keyboard focus,
// it emits focusLost() through the event queue, so the list handles it after the focus move
// is complete (the record list ignores it; the field list commits on it).
class CInPlaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CInPlaceEdit(QWidget* parent = nullptr);

    void SetNotifyOnFocusLoss(bool notify) { m_bNotifyOnFocusLoss = notify; }
    bool NotifyOnFocusLoss() const { return m_bNotifyOnFocusLoss; }

signals:
    void focusLost();

protected:
    // Undo and Redo keys undo its own typing while it has some; otherwise they reach the
    // window's Undo and Redo, which close the editor and step the document's history.
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_bNotifyOnFocusLoss = true;
};

#pragma once

#include <QWidget>

#include "app/panes.h"

class CQuilleryDoc;
class QSplitter;
class QCloseEvent;

// The window of one document: a 2 x 2 splitter grid holding the four panes, each a view of the
// document, created in the order message, destinations, edit tools, data fields. Owns its
// document. The pane set serves the layout, the focus (F6) and the Find and Replace dialogs,
// which work on the active pane's selection. It lives inside a QMdiSubWindow of
// the main frame; closing it asks to save a modified document first.
class CChildFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstRowHeight = 140;
    static constexpr int kFirstColumnWidth = 495;
    static constexpr int kMinimumCellSize = 10;

    explicit CChildFrame(QWidget* parent = nullptr);
    ~CChildFrame() override;

    CQuilleryDoc* Document() const { return m_pDoc; }
    const CPaneSet& Panes() const { return m_panes; }

    // The pane that holds or last held the keyboard focus (the message pane until another
    // pane is used).
    QWidget* ActivePane() const { return m_pActivePane; }
    // 0x20000 plus the active pane's layout number; 0 when there is no active pane.
    int HelpContext() const;
    // F6 / Shift+F6: moves the focus to the next or previous pane, row by row.
    void ActivateNextPane(bool previous);

    // The two splitter bars: rows (vertical) and the top and bottom halves of the columns.
    QSplitter* RowSplitter() const { return m_pRows; }
    QSplitter* TopSplitter() const { return m_pTop; }
    QSplitter* BottomSplitter() const { return m_pBottom; }

    // File Save: Save As for a document never saved, else writes its file. Returns true when
    // the document was written; a failure has been reported to the user.
    bool Save();
    // File Save As: asks for a name (".QLR" added when it has no extension) and writes the
    // document there. False when cancelled or writing failed (reported).
    bool SaveAs();
    // Writes the document to `path`, reporting a failure; the document stays modified then.
    bool SaveTo(const QString& path);
    // True when the document may close: not while its mailing runs ("Please wait until the
    // send process terminates"), and for a modified document after "Save changes to %1?"
    // (Yes saves, No discards, Cancel keeps it open).
    bool CanClose();

signals:
    // The file name or the modified flag changed: the frame's title needs refreshing.
    void titleChanged();
    // A document was written to `path` (for the recent-file list).
    void saved(const QString& path);
    // Another pane became the active one (by the focus or F6 / Shift+F6).
    void activePaneChanged(QWidget* pane);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildPanes();
    void TrackFocus(QWidget* now);
    void UpdateTitle();
    QWidget* PaneAt(int index) const;
    void SetActivePane(QWidget* pane);

    CQuilleryDoc* m_pDoc;
    CPaneSet m_panes;
    QSplitter* m_pRows = nullptr;
    QSplitter* m_pTop = nullptr;
    QSplitter* m_pBottom = nullptr;
    QWidget* m_pActivePane = nullptr;
};

// The name offered by the save dialog, and the rule for typed names: a file name without an
// extension gets ".QLR"; any other name is kept as it is.
QString WithDocumentExtension(const QString& path);

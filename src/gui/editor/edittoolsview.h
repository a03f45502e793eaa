#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/panes.h"

class CQuilleryDoc;

class CEditToolsView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20065;

    explicit CEditToolsView(CQuilleryDoc* doc, QWidget* parent = nullptr);

    // Called once by the document window after all four panes exist.
    void SetPanes(const CPaneSet& panes);

    // Re-evaluates which tag buttons are enabled.
    void UpdateButtons();

private:
    CQuilleryDoc* m_pDoc;
    CPaneSet m_panes;
};

#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/panes.h"

class CQuilleryDoc;

class CMessageView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20082;

    explicit CMessageView(CQuilleryDoc* doc, QWidget* parent = nullptr);

    // Called once by the document window after all four panes exist.
    void SetPanes(const CPaneSet& panes);

    // The subject and body templates as bytes (body line ends are CR LF).
    std::string Subject() const;
    void SetSubject(const std::string& subject);
    std::string Body() const;
    void SetBody(const std::string& body);

private:
    CQuilleryDoc* m_pDoc;
    CPaneSet m_panes;
};

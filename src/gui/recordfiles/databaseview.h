#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/panes.h"

class CQuilleryDoc;

class CDatabaseView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20090;

    explicit CDatabaseView(CQuilleryDoc* doc, QWidget* parent = nullptr);

    // Called once by the document window after all four panes exist.
    void SetPanes(const CPaneSet& panes);

    std::string Separator() const;
    void SetSeparator(const std::string& separator);
    // "(none)" when no field is chosen.
    std::string EmailFieldName() const;
    void SetEmailFieldName(const std::string& name);
    // Every entry of the field list, empty ones included, in list order.
    std::vector<std::string> FieldNames() const;
    // An empty list shows one empty entry.
    void SetFieldNames(const std::vector<std::string>& names);
    // Reads the controls into the values.
    void TakeOverEntries();

private:
    CQuilleryDoc* m_pDoc;
    CPaneSet m_panes;
};

#pragma once

#include <string>

#include "records/inplacedelegate.h"

// Paints one field-name row: light grey, the name (blue when it equals the e-mail field name
// exactly), the preview mark in the 16-pixel mark column, the row lines, and the selection and
// focus marks as inverted rectangles. The e-mail field name belongs to the document;
// unset, no name is blue.
class CFieldListDelegate : public CInPlaceDelegate {
    Q_OBJECT
public:
    static constexpr int kMarkAreaWidth = 16;

    explicit CFieldListDelegate(QObject* parent = nullptr);

    void SetEmailFieldName(const std::string* emailFieldName) { m_pEmailFieldName = emailFieldName; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const std::string* m_pEmailFieldName = nullptr;
};

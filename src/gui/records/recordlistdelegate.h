#pragma once

#include <string>
#include <vector>

#include "records/inplacedelegate.h"

// Paints one record row: light grey, the text with its e-mail value in blue, the preview,
// active and sent marks in the 48-pixel mark area, the row lines, and the selection and focus
// marks as inverted rectangles. The display references (separator, e-mail field name, field
// names) belong to the document; they must outlive the delegate or
// be reset to nullptr. Unset references draw the whole text in blue.
class CRecordListDelegate : public CInPlaceDelegate {
    Q_OBJECT
public:
    static constexpr int kMarkAreaWidth = 48;

    explicit CRecordListDelegate(QObject* parent = nullptr);

    void SetDisplayReferences(const std::string* separator, const std::string* emailFieldName,
                              const std::vector<std::string>* fieldNames);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const std::string* m_pSeparator = nullptr;
    const std::string* m_pEmailFieldName = nullptr;
    const std::vector<std::string>* m_pFieldNames = nullptr;
};

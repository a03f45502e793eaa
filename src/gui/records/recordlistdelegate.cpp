/*
 * Paints a record row in layers whose order matters: background, clipped text, marks, lines, and
 * last the selection and focus rectangles, which invert what is already drawn. The text comes from
 * the model's display role, is split around the e-mail value and drawn piece by piece, each piece
 * starting where the one before it ended. The display references are read afresh at every paint,
 * while the state of the marks comes from the model's own roles.
 */
#include "records/recordlistdelegate.h"

#include <QPainter>

#include "common/latin1.h"
#include "document/recordlistmodel.h"
#include "records/fieldsplit.h"
#include "records/listmarks.h"

namespace {

const QColor kRowGrey(192, 192, 192);
const QColor kEmailBlue(0, 0, 255);

// Draws `piece` at `x` and returns where the next piece starts.
int DrawPiece(QPainter& painter, const QRect& area, int x, const std::string& piece, const QColor& colour)
{
    if (piece.empty())
        return x;
    // The width is measured with the painter's current font, so the caller must set the font
    // first, or the next piece would start at the wrong place.
    const QString text = FromBytes(piece);
    painter.setPen(colour);
    const int width = painter.fontMetrics().horizontalAdvance(text);
    painter.drawText(QRect(x, area.top(), width + 1, area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return x + width;
}

}  // namespace

CRecordListDelegate::CRecordListDelegate(QObject* parent)
    : CInPlaceDelegate(kMarkAreaWidth, parent)
{
}

void CRecordListDelegate::SetDisplayReferences(const std::string* separator, const std::string* emailFieldName,
                                               const std::vector<std::string>* fieldNames)
{
    // Just the pointers are kept, so a value changed in place shows at the next paint without
    // another call. Nothing is repainted from here.
    m_pSeparator = separator;
    m_pEmailFieldName = emailFieldName;
    m_pFieldNames = fieldNames;
}

void CRecordListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Edges as half-open ranges: [left, right) x [top, bottom).
    const QRect& row = option.rect;
    const int left = row.left();
    const int top = row.top();
    const int right = row.left() + row.width();
    const int bottom = row.top() + row.height();

    painter->save();
    painter->fillRect(row, kRowGrey);

    // For a row with left 0, right 300, top 0 and bottom 20 this covers x 2 to 249 and y 1 to 18,
    // short of the divider at x 252 and the bottom line at y 19.
    const QRect textArea(left + 2, top + 1, (right - 50) - (left + 2), (bottom - 1) - (top + 1));
    const std::string text = ToBytes(index.data(Qt::DisplayRole).toString());
    painter->save();
    painter->setClipRect(textArea);
    painter->setFont(option.font);
    // Each pointer is tested before it is dereferenced, so a null reference and an empty value
    // both lead to the unsplit branch.
    const bool structured = m_pSeparator && m_pEmailFieldName && m_pFieldNames && !m_pSeparator->empty()
                            && !m_pEmailFieldName->empty() && !m_pFieldNames->empty();
    if (structured) {
        const EmailSplit split = SplitAtEmailField(text, *m_pSeparator, *m_pFieldNames, *m_pEmailFieldName);
        int x = textArea.left();
        x = DrawPiece(*painter, textArea, x, split.before, Qt::black);
        x = DrawPiece(*painter, textArea, x, split.email, kEmailBlue);
        DrawPiece(*painter, textArea, x, split.after, Qt::black);
    } else {
        DrawPiece(*painter, textArea, textArea.left(), text, kEmailBlue);
    }
    // Drops the text clip, which ends at right - 50 and would otherwise cut off the marks.
    painter->restore();

    using listmarks::Mark;
    const int column = listmarks::kMarkColumnWidth;
    listmarks::DrawMark(*painter, Mark::Preview, right - 3 * column, right - 2 * column, top, bottom,
                        index.data(CRecordListModel::PreviewedRole).toBool());
    listmarks::DrawMark(*painter, index.data(CRecordListModel::ActiveRole).toBool() ? Mark::Active : Mark::Inactive,
                        right - 2 * column, right - column, top, bottom);
    listmarks::DrawMark(*painter, index.data(CRecordListModel::SentRole).toBool() ? Mark::Sent : Mark::NotSent,
                        right - column, right, top, bottom);

    painter->setPen(Qt::black);
    painter->drawLine(left, bottom - 1, right, bottom - 1);
    painter->drawLine(right - kMarkAreaWidth, top, right - kMarkAreaWidth, bottom);

    // With right at 300 the inversion covers x 1 to 251, so the divider and the marks keep their
    // colours in a selected row.
    if (option.state & QStyle::State_Selected)
        listmarks::InvertRect(*painter, QRect(left + 1, top + 1, (right - 48) - (left + 1), (bottom - 1) - (top + 1)));
    // Comes after the selection and lies inside it, so the focus stays visible on a selected row
    // too.
    if (option.state & QStyle::State_HasFocus)
        listmarks::DrawFocusRect(*painter, QRect(left + 2, top + 2, (right - 50) - (left + 2), (bottom - 2) - (top + 2)));
    painter->restore();
}

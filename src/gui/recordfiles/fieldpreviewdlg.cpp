/*
 * Shows a two-column list of values taken from the records, filled after the dialog is on screen.
 * The constructor lays out the controls, showEvent queues Fill once, and Fill splits each usable
 * record into a map, gathers the pairs and hands them to the model in one reset. The delegate
 * reads the header's divider position each time it paints a row, so header and rows share one
 * column layout. While filling, Fill processes waiting events itself; the flags guard against a
 * second run and let done stop the loop.
 */
#include "recordfiles/fieldpreviewdlg.h"

#include <QAbstractEventDispatcher>
#include <QAbstractListModel>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "common/latin1.h"
#include "common/programicon.h"
#include "controls/splitlb.h"
#include "records/dialogunits.h"
#include "records/fieldsplit.h"
#include "records/listmarks.h"
#include "records/recordlist.h"

namespace {

const char* const kLayoutName = "FieldPreviewDlg";
// Upper limit on event passes after each record: higher keeps the dialog more responsive, lower
// fills it faster.
constexpr int kEventsPerRecord = 5;

// Looks up without inserting, so a name missing from the map, such as a field the record does not
// have or an e-mail choice that is no field, gives an empty cell.
std::string ValueOf(const FieldMap& fields, const std::string& name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

}  // namespace

class CFieldPreviewDlg::CEntryModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A valid parent has no children, which keeps the model a flat list.
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount(QModelIndex()))
            return {};
        const Entry& entry = m_entries[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole)
            return FromBytes(entry.first) + QLatin1Char('\t') + FromBytes(entry.second);
        if (role == Qt::UserRole)
            return FromBytes(entry.first);
        if (role == Qt::UserRole + 1)
            return FromBytes(entry.second);
        return {};
    }

    // Replaces all rows in a single model reset, so an attached view never sees a half-filled
    // list. The caller gives up its vector.
    void SetEntries(std::vector<Entry> entries)
    {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }

    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// Draws an entry as two cells split at the header's first divider.
class CFieldPreviewDlg::CEntryDelegate : public QStyledItemDelegate {
public:
    CEntryDelegate(const CSplitLB* header, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_pHeader(header)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(1, listmarks::kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect& row = option.rect;
        const int left = row.left();
        const int top = row.top();
        const int right = row.left() + row.width();
        const int bottom = row.top() + row.height();
        const std::vector<int>& positions = m_pHeader->Positions();
        // Without a second position the split lies at the right edge: the first value then takes
        // the row and the second gets width 0.
        const int split = positions.size() >= 2 ? positions[1] : right;

        painter->save();
        painter->fillRect(row, QColor(192, 192, 192));
        painter->setPen(Qt::black);
        painter->setFont(option.font);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        // For a row from x = 0 to 200 with the split at 100, the first value gets x = 3 and width
        // 92, the divider lines stand at 97 and 99, and the second value gets x = 103 and width
        // 94. The lower bound of 0 keeps a narrow column from producing a negative width.
        painter->drawText(QRect(left + 3, top + 1, std::max(0, split - 5 - (left + 3)), row.height() - 2), flags,
                          index.data(Qt::UserRole).toString());
        painter->drawText(QRect(split + 3, top + 1, std::max(0, right - 3 - (split + 3)), row.height() - 2), flags,
                          index.data(Qt::UserRole + 1).toString());
        painter->drawLine(split - 3, top, split - 3, bottom - 1);
        painter->drawLine(split - 1, top, split - 1, bottom - 1);
        painter->drawLine(left, bottom - 1, right - 1, bottom - 1);
        if (option.state & QStyle::State_HasFocus)
            listmarks::DrawFocusRect(*painter, row.adjusted(2, 2, -2, -2));
        painter->restore();
    }

private:
    // Not owned; the header must live as long as rows are painted. Both are children of the
    // dialog.
    const CSplitLB* m_pHeader;
};

// The names and the separator are copied, so the caller's strings may change or go while the
// dialog is open; only the records are kept by reference.
CFieldPreviewDlg::CFieldPreviewDlg(const std::string& fieldName, const std::string& emailFieldName,
                                   const std::string& separator, const std::vector<std::string>& fieldNames,
                                   const CRecordList& records, StatusSink status, QWidget* parent)
    : QDialog(parent)
    , m_fieldName(fieldName)
    , m_emailFieldName(emailFieldName)
    , m_separator(separator)
    , m_fieldNames(fieldNames)
    , m_records(records)
    , m_status(std::move(status))
    , m_pLabel(new QLabel(this))
    , m_pHeader(new CSplitLB(this))
    , m_pList(new QListView(this))
    , m_pOk(new QPushButton(QStringLiteral("&OK"), this))
    , m_pModel(new CEntryModel(this))
{
    setWindowTitle(QStringLiteral("Field Preview"));
    setWindowIcon(ProgramIcon());
    setSizeGripEnabled(true);

    const CDialogUnits du(font());
    resize(du.X(240), du.Y(170));
    // The size hint wins over the dialog-unit height when the font needs more room. The list is
    // then placed from the header's real bottom edge, so a taller header pushes it down instead of
    // being covered.
    m_pLabel->setGeometry(du.X(7), du.Y(7), du.X(226), std::max(du.Y(8), m_pLabel->sizeHint().height()));
    m_pHeader->setGeometry(du.X(7), du.Y(19), du.X(226), std::max(du.Y(10), m_pHeader->sizeHint().height()));
    m_pList->setGeometry(du.X(7), m_pHeader->geometry().bottom() + 1, du.X(226), du.Y(116));
    m_pOk->setGeometry(du.Rect(95, 149, 50, 14));
    m_pOk->setDefault(true);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);

    m_pList->setObjectName(QStringLiteral("fieldPreviewList"));
    m_pList->setAccessibleName(QStringLiteral("Field Preview"));
    m_pList->setUniformItemSizes(true);
    m_pList->setModel(m_pModel);
    m_pList->setItemDelegate(new CEntryDelegate(m_pHeader, m_pList));
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette palette = m_pList->viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_pList->viewport()->setPalette(palette);

    m_pHeader->SetCaptionText(QStringLiteral("Destination\nField"));
    m_pHeader->SetList(m_pList, kLayoutName);
    // The two columns are added by hand only if the caption text did not yield them. Positions are
    // loaded afterwards, when the columns exist.
    if (!m_pHeader->ColumnsFromCaption()) {
        m_pHeader->AddColumn(QStringLiteral("Destination"));
        m_pHeader->AddColumn(QStringLiteral("Field"));
    }
    m_pHeader->LoadPositions();

    m_pLabel->setText(QStringLiteral("Preview for the field '%1'").arg(FromBytes(fieldName)));
    m_pLabel->setBuddy(m_pList);
}

CFieldPreviewDlg::~CFieldPreviewDlg() = default;

const std::vector<CFieldPreviewDlg::Entry>& CFieldPreviewDlg::Entries() const
{
    return m_pModel->Entries();
}

void CFieldPreviewDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Filled once the dialog is up and modal, so the events handled meanwhile cannot reach
    // the document window.
    if (!m_bFillQueued) {
        // Set before the call is queued, so a dialog that is hidden and shown again does not queue
        // a second fill.
        m_bFillQueued = true;
        QMetaObject::invokeMethod(this, &CFieldPreviewDlg::Fill, Qt::QueuedConnection);
    }
}

void CFieldPreviewDlg::done(int result)
{
    // Set before the base class closes the dialog. It is not reset, so a Fill that starts after
    // closing gathers no rows and still counts as filled.
    m_bClosed = true;
    QDialog::done(result);
}

void CFieldPreviewDlg::Fill()
{
    // The events handled while filling may call Fill again; "filled" only once the rows are in.
    if (m_bFilled || m_bFilling)
        return;
    m_bFilling = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The events handled below would otherwise repaint the list while it is still empty. Updates,
    // the cursor and the status text are all restored at the end, also when closing cuts the loop
    // short.
    m_pList->setUpdatesEnabled(false);

    std::vector<Entry> entries;
    FieldMap fields;
    // By index and bounds-checked at each step: the events handled in between may include a
    // running mailing's marks, which change records but never their number.
    for (std::size_t i = 0; i < m_records.GetCount() && !m_bClosed; ++i) {
        const CRecord& record = m_records.GetRecord(i);
        if (record.active == 0 || record.text.empty())
            continue;
        BuildFieldMap(fields, m_fieldNames, record.text, m_separator);
        if (m_status)
            m_status("Checking " + record.text);
        // Both values are copied before events are handled, and `record` is not used after that
        // point, so a change made by an event cannot reach a half-read record.
        entries.emplace_back(ValueOf(fields, m_emailFieldName), ValueOf(fields, m_fieldName));
        auto* dispatcher = QAbstractEventDispatcher::instance();
        for (int handled = 0; dispatcher && handled < kEventsPerRecord; ++handled)
            if (!dispatcher->processEvents(QEventLoop::AllEvents))
                break;
    }
    // After an early close this still installs the rows gathered so far.
    m_pModel->SetEntries(std::move(entries));
    m_bFilling = false;
    m_bFilled = true;
    m_pList->setUpdatesEnabled(true);
    if (m_status)
        m_status(std::string());
    QApplication::restoreOverrideCursor();
}

void CFieldPreviewDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The list's x doubles as the margin on all sides, which works because the controls are
    // resized here but only the button is moved. With margin 10, a 400 by 300 dialog and an 80 by
    // 24 button, OK goes to (160, 266); a list starting at y = 50 gets width 380 and height 206.
    const int margin = m_pList->x();
    const int width = this->width();
    const int height = this->height();
    m_pOk->move((width - m_pOk->width()) / 2, height - margin - m_pOk->height());
    m_pList->resize(std::max(0, width - 2 * margin), std::max(0, m_pOk->y() - margin - m_pList->y()));
    m_pLabel->resize(std::max(0, width - 2 * margin), m_pLabel->height());
    m_pHeader->resize(std::max(0, width - 2 * margin), m_pHeader->height());
}

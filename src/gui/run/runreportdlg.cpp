/*
 * Presents the outcome of a mailing run as counts and a table, and offers two follow-ups: setting
 * failed records active again and saving the report as CSV. The constructor copies the index and
 * text of each failed record still found in the document's list. Reactivation later compares these
 * copies with the list as it is then, because the user may have edited it while the dialog was
 * open. The CSV is built from the report alone and needs no document.
 */
#include "run/runreportdlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/latin1.h"
#include "common/messagebox.h"
#include "document/documentundo.h"
#include "document/quillerydoc.h"
#include "fileio/wholefile.h"
#include "document/recordlistmodel.h"

namespace {

const char* KindWord(CRunReport::Kind kind)
{
    // There is no default case, so compilers that check enum switches can point out a newly added
    // kind. The words serve both the table and the CSV.
    switch (kind) {
    case CRunReport::Kind::Sent:
        return "sent";
    case CRunReport::Kind::Failed:
        return "failed";
    case CRunReport::Kind::Aborted:
        return "aborted";
    case CRunReport::Kind::Skipped:
        return "skipped";
    }
    return "";
}

// RFC 4180 2.6 and 2.7: a field with a comma, a quote or a line break is quoted, quotes doubled.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    // A field a"b becomes "a""b", and a,b becomes "a,b".
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

CRunReportDlg::CRunReportDlg(QWidget* parent, CRunReport report, CQuilleryDoc* doc)
    : QDialog(parent)
    , m_report(std::move(report))
    , m_pDoc(doc)
    , m_pSummary(new QLabel(this))
    , m_pTable(new QTreeWidget(this))
    , m_pReactivate(new QPushButton(tr("&Reactivate Failed"), this))
    , m_pSave(new QPushButton(tr("&Save Report..."), this))
{
    // The dialog deletes itself when closed, so it must be created with new, and pointers to it
    // end with the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // It comes when a run ends, perhaps while the user types elsewhere: it must not take the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("runReport"));
    setWindowTitle(tr("Run Report"));
    // Stands in for the list when there is no document. No failed record is then remembered, and
    // the reactivate button stays disabled.
    const std::vector<CRecord> none;
    const std::vector<CRecord>& list = doc ? doc->Records().Records() : none;
    m_pSummary->setText(tr("%1 sent, %2 failed, %3 skipped, %4 left")
                            .arg(m_report.Count(CRunReport::Kind::Sent))
                            .arg(m_report.Count(CRunReport::Kind::Failed))
                            .arg(m_report.Count(CRunReport::Kind::Skipped))
                            .arg(m_report.LeftCount(list)));

    m_pTable->setRootIsDecorated(false);
    m_pTable->setUniformRowHeights(true);
    m_pTable->setHeaderLabels({tr("Record"), tr("Address"), tr("Outcome"), tr("Reason")});
    for (int column = 0; column < 3; ++column)
        m_pTable->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    for (const CRunReport::Entry& entry : m_report.Entries()) {
        // Sent and aborted entries get no row here; they do appear in the CSV.
        if (entry.kind != CRunReport::Kind::Failed && entry.kind != CRunReport::Kind::Skipped)
            continue;
        auto* item = new QTreeWidgetItem(m_pTable, {QString::number(entry.recordIndex + 1), FromBytes(entry.address),
                                                    QString::fromLatin1(KindWord(entry.kind)), FromBytes(entry.reason)});
        item->setToolTip(3, item->text(3));
        // The list may be shorter than it was during the run, so the index is checked before the
        // text is read. The text is copied to recognise the record later.
        if (entry.kind == CRunReport::Kind::Failed && entry.recordIndex < list.size())
            m_failed.emplace_back(entry.recordIndex, list[entry.recordIndex].text);
    }
    m_pReactivate->setEnabled(!m_failed.empty());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(m_pReactivate, QDialogButtonBox::ActionRole);
    buttons->addButton(m_pSave, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    // Works once per dialog: the button is disabled afterwards whether or not a record was
    // changed.
    connect(m_pReactivate, &QPushButton::clicked, this, [this] {
        (void)ReactivateFailed();
        m_pReactivate->setEnabled(false);
    });
    connect(m_pSave, &QPushButton::clicked, this, &CRunReportDlg::ChooseFileAndSave);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pSummary);
    layout->addWidget(m_pTable, 1);
    layout->addWidget(buttons);
    resize(640, 320);
}

std::string CRunReportDlg::ToCsv(const CRunReport& report)
{
    // The column names must stay in the order in which the loop appends the values.
    std::string csv = "record,address,outcome,attempts,reason\r\n";
    for (const CRunReport::Entry& entry : report.Entries()) {
        // Address and reason are free text and may need quoting; numbers and kind words contain no
        // comma, quote or line break. The record number is 1-based, as in the table.
        csv += std::to_string(entry.recordIndex + 1) + ',' + CsvField(entry.address) + ',' + KindWord(entry.kind) + ',' +
               std::to_string(entry.attempts) + ',' + CsvField(entry.reason) + "\r\n";
    }
    return csv;
}

bool CRunReportDlg::SaveTo(const QString& path) const
{
    return WriteFileAtomically(QFile::encodeName(path).toStdString(), ToCsv(m_report));
}

int CRunReportDlg::ReactivateFailed()
{
    if (!m_pDoc)
        return 0;
    int count = 0;
    // The count is filled in by reference from the nested callbacks and read below, so both must
    // have run by the time RecordUndoStep returns.
    RecordUndoStep(m_pDoc, QStringLiteral("Reactivate Failed"), [this, &count] {
        m_pDoc->RecordModel()->ChangeRecords([this, &count](CRecordList& list) {
            for (const auto& [index, text] : m_failed) {
                // Index and text must both match. If the record at index 4 failed and the one at
                // index 1 has since been deleted, index 4 holds its successor, whose differing
                // text keeps it untouched. The range test comes first because GetRecord needs a
                // valid index. Records already active are not counted, so a record listed twice
                // counts once.
                if (index < list.GetCount() && list.GetRecord(index).text == text &&
                    list.GetRecord(index).active == 0) {
                    list.SetActive(index, 1);
                    ++count;
                }
            }
        });
    });
    // When no record changed, the document's modified flag is left as it was.
    if (count > 0 && m_pDoc)
        m_pDoc->SetModifiedFlag(true);
    return count;
}

void CRunReportDlg::ChooseFileAndSave()
{
    QFileDialog dialog(this, tr("Save Report"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("CSV Files (*.csv)"), tr("All Files (*)")});
    // A name typed without an extension gets one: "report" is saved as "report.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // SaveTo only reports success or failure; telling the user is done here, so it can also be
    // called without any message box.
    if (!SaveTo(dialog.selectedFiles().constFirst()))
        ShowMessage(this, tr("The report could not be saved."));
}

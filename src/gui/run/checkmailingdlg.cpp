/*
 * Turns the result of a mailing check into a modal question: a summary, a row for each finding and
 * three buttons whose answers come back as the dialog's result code. The check result is read only
 * while the dialog is built; afterwards each row carries the index of its record, which is what
 * the signal passes on.
 */
#include "run/checkmailingdlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/latin1.h"
#include "common/messagebox.h"

namespace {

constexpr int kIndexRole = Qt::UserRole;

}  // namespace

CCheckMailingDlg::CCheckMailingDlg(QWidget* parent, const MailingCheckResult& result)
    : QDialog(parent)
    , m_pSummary(new QLabel(this))
    , m_pList(new QTreeWidget(this))
    , m_pSendReady(new QPushButton(this))
    , m_pSendAll(new QPushButton(tr("Send &all"), this))
    , m_pCancel(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Check Mailing"));
    // Counts records, not findings, since one record may have several rows. With 10 checked and 3
    // having problems, 7 are ready. The subtraction is unsigned, so the problem records must be
    // among the checked ones.
    const std::size_t problems = result.ProblemRecords().size();
    const std::size_t ready = result.checkedCount - problems;
    m_pSummary->setText(tr("%1 of %2 active records have problems. A mail cannot be called back once it has left.")
                            .arg(problems)
                            .arg(result.checkedCount));
    m_pSummary->setWordWrap(true);

    m_pList->setObjectName(QStringLiteral("checkFindings"));
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setHeaderLabels({tr("Record"), tr("Problem")});
    m_pList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    for (const CheckFinding& finding : result.findings) {
        auto* item = new QTreeWidgetItem(m_pList, {QString::number(finding.recordIndex + 1), FromBytes(finding.text)});
        // Keeps the 0-based index beside the 1-based number shown in the column, so the signal
        // need not parse the display text.
        item->setData(0, kIndexRole, static_cast<int>(finding.recordIndex));
        // The tooltip gives the whole problem text where the column is too narrow for it.
        item->setToolTip(1, item->text(1));
    }
    connect(m_pList, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { emit recordRequested(item->data(0, kIndexRole).toInt()); });

    m_pSendReady->setText(ready == 1 ? tr("Send the 1 ready record") : tr("Send the %1 ready records").arg(ready));
    // When every checked record has a problem, sending all or cancelling are the ways left.
    m_pSendReady->setEnabled(ready > 0);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_pSendReady, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_pSendAll, QDialogButtonBox::ActionRole);
    buttons->addButton(m_pCancel, QDialogButtonBox::RejectRole);
    m_pCancel->setDefault(true);
    // The codes 2 and 3 both differ from QDialog::Accepted, which is 1, so a caller must compare
    // the result with the Answer values and not test for acceptance.
    connect(m_pSendReady, &QPushButton::clicked, this, [this] { done(kSendReady); });
    connect(m_pSendAll, &QPushButton::clicked, this, [this] { done(kSendAll); });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pSummary);
    layout->addWidget(m_pList, 1);
    layout->addWidget(buttons);
    resize(640, 360);
}

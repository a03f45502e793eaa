/*
 * Builds a small form with a field combo box and a check box, and reads the choice straight from
 * those widgets. Names are converted from bytes on the way in and back to bytes on the way out, so
 * the caller deals only in std::string.
 */
#include "recordfiles/sortrecordsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "common/dialogbuttons.h"
#include "common/latin1.h"

CSortRecordsDlg::CSortRecordsDlg(const std::vector<std::string>& fieldNames, QWidget* parent)
    : QDialog(parent)
    , m_pField(new QComboBox(this))
    , m_pDescending(new QCheckBox(QStringLiteral("Descending"), this))
{
    setWindowTitle(QStringLiteral("Sort Records"));
    m_pField->setObjectName(QStringLiteral("sortField"));
    m_pDescending->setObjectName(QStringLiteral("descending"));
    for (const std::string& name : fieldNames)
        m_pField->addItem(FromBytes(name));
    // With no names the index is -1, so currentText() and therefore FieldName() are empty.
    m_pField->setCurrentIndex(fieldNames.empty() ? -1 : 0);
    m_pDescending->setChecked(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Field"), m_pField);
    form->addRow(m_pDescending);
    QDialogButtonBox* buttons = CreateOkCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

std::string CSortRecordsDlg::FieldName() const
{
    return ToBytes(m_pField->currentText());
}

bool CSortRecordsDlg::Descending() const
{
    return m_pDescending->isChecked();
}

/*
 * Offers the shared field names and wraps the chosen one in a field tag; the names are read at
 * construction, so the table must be filled beforehand.
 */
#include "editor/insertfielddialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>

#include "common/dialogbuttons.h"
#include "common/latin1.h"
#include "editor/fieldcombo.h"

CInsertFieldDialog::CInsertFieldDialog(QWidget* parent)
    : QDialog(parent)
    , m_pField(new QComboBox(this))
{
    setWindowTitle(tr("Insert Field"));
    FillFieldCombo(m_pField);
    m_pField->setMinimumContentsLength(20);

    QDialogButtonBox* buttons = CreateOkCancelButtons(this);

    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Field"), m_pField);
    layout->addRow(buttons);
}

std::string CInsertFieldDialog::TagText() const
{
    // Choosing City gives <%FIELD_City%>, with the name copied unquoted.
    return "<%FIELD_" + ToBytes(m_pField->currentText()) + "%>";
}

/*
 * Composes a conditional tag from a field, a comparison and a constant, plus one of three things
 * to insert. The radio buttons choose the kind; UpdateInputs enables the input that belongs to it,
 * and TagText reads that input alone. The tag is assembled from the widgets on each call, so it
 * reflects their state at that moment.
 */
#include "editor/conditionalinsertdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/dialogbuttons.h"
#include "common/latin1.h"
#include "editor/fieldcombo.h"
#include "editor/filechooser.h"

CConditionalInsertDialog::CConditionalInsertDialog(QWidget* parent)
    : QDialog(parent)
    , m_pField(new QComboBox(this))
    , m_pCondition(new QComboBox(this))
    , m_pConstant(new QLineEdit(this))
    , m_pTextRadio(new QRadioButton(tr("Text"), this))
    , m_pFieldRadio(new QRadioButton(tr("Field"), this))
    , m_pFileRadio(new QRadioButton(tr("File"), this))
    , m_pText(new QLineEdit(this))
    , m_pInsertField(new QComboBox(this))
    , m_pFile(new QLineEdit(this))
    , m_pBrowse(new QPushButton(tr("Browse"), this))
{
    // The caption ends with a blank, as the program has always shown it.
    setWindowTitle(tr("Conditional Insert "));

    // Both combos are filled from the same table and so start on the same preselected name. The
    // table must be current before the dialog is constructed.
    FillFieldCombo(m_pField);
    FillFieldCombo(m_pInsertField);
    m_pField->setMinimumContentsLength(14);
    m_pInsertField->setMinimumContentsLength(14);
    // These symbols are copied into the tag as they stand, which is why they are not passed
    // through tr.
    m_pCondition->addItems({"=", "!=", ">", "<", ">=", "<="});
    m_pCondition->setCurrentIndex(0);

    auto* fieldLabel = new QLabel(tr("Field"), this);
    fieldLabel->setBuddy(m_pField);
    auto* conditionLabel = new QLabel(tr("Condition"), this);
    conditionLabel->setBuddy(m_pCondition);
    auto* constantLabel = new QLabel(tr("Constant"), this);
    constantLabel->setBuddy(m_pConstant);
    // The three inputs stand beside radio buttons rather than buddy labels, so they need names of
    // their own for screen readers.
    m_pText->setAccessibleName(tr("Text to insert"));
    m_pInsertField->setAccessibleName(tr("Field to insert"));
    m_pFile->setAccessibleName(tr("File to insert"));
    m_pFile->setMinimumWidth(220);

    auto* condition = new QGridLayout;
    condition->addWidget(fieldLabel, 0, 0);
    condition->addWidget(conditionLabel, 0, 1);
    condition->addWidget(constantLabel, 0, 2);
    condition->addWidget(m_pField, 1, 0);
    condition->addWidget(m_pCondition, 1, 1);
    condition->addWidget(m_pConstant, 1, 2);
    condition->setColumnStretch(2, 1);

    auto* insertGroup = new QGroupBox(tr("Insert"), this);
    auto* insert = new QGridLayout(insertGroup);
    // Adding the radio buttons to this layout makes the group box their parent. Being siblings
    // there is what makes them exclude one another.
    insert->addWidget(m_pTextRadio, 0, 0);
    insert->addWidget(m_pText, 0, 1, 1, 2);
    insert->addWidget(m_pFieldRadio, 1, 0);
    insert->addWidget(m_pInsertField, 1, 1, 1, 2);
    insert->addWidget(m_pFileRadio, 2, 0);
    insert->addWidget(m_pFile, 2, 1);
    insert->addWidget(m_pBrowse, 2, 2);
    insert->setColumnStretch(1, 1);

    QDialogButtonBox* buttons = CreateOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(condition);
    layout->addWidget(insertGroup);
    layout->addWidget(buttons);

    // Checked before the signals are connected, so this change does not reach UpdateInputs; the
    // call at the end of the constructor sets the first state.
    m_pTextRadio->setChecked(true);
    // Switching kinds fires toggled twice, once for the button going off and once for the one
    // going on. UpdateInputs derives everything from the current states, so the repeat does no
    // harm.
    for (QRadioButton* radio : {m_pTextRadio, m_pFieldRadio, m_pFileRadio})
        connect(radio, &QRadioButton::toggled, this, &CConditionalInsertDialog::UpdateInputs);
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { ChooseFileInto(this, tr("Input File"), m_pFile); });
    UpdateInputs();
}

void CConditionalInsertDialog::UpdateInputs()
{
    m_pText->setEnabled(m_pTextRadio->isChecked());
    m_pInsertField->setEnabled(m_pFieldRadio->isChecked());
    m_pFile->setEnabled(m_pFileRadio->isChecked());
    m_pBrowse->setEnabled(m_pFileRadio->isChecked());
}

std::string CConditionalInsertDialog::TagText() const
{
    // The text kind is the default, replaced only when one of the other two buttons is checked.
    std::string kind = "TEXT";
    std::string argument = ToBytes(m_pText->text());
    if (m_pFieldRadio->isChecked()) {
        kind = "FIELD";
        argument = ToBytes(m_pInsertField->currentText());
    } else if (m_pFileRadio->isChecked()) {
        kind = "FILE";
        argument = ToBytes(m_pFile->text());
    }
    // Field City, condition =, constant Rome and text Ciao give <%IF City = "Rome" TEXT "Ciao" %>.
    // The field name is written without quotes, whereas the constant and the argument are always
    // quoted.
    return "<%IF " + ToBytes(m_pField->currentText()) + " " + ToBytes(m_pCondition->currentText()) + " \"" +
           ToBytes(m_pConstant->text()) + "\" " + kind + " \"" + argument + "\" %>";
}

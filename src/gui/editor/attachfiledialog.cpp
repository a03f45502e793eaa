/*
 * Builds an attachment tag either from one fixed path or from a record field that names the files.
 * The check box picks the source and enables only the matching inputs, and TagPieces reads that
 * same check box, so text left in the disabled input is ignored. The tag comes out in pieces that
 * form valid text only when inserted in order and without gaps.
 */
#include "editor/attachfiledialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/dialogbuttons.h"
#include "common/latin1.h"
#include "editor/fieldcombo.h"
#include "editor/filechooser.h"
#include "template/templatechars.h"

CAttachFileDialog::CAttachFileDialog(QWidget* parent)
    : QDialog(parent)
    , m_pFile(new QLineEdit(this))
    , m_pDescription(new QLineEdit(this))
    , m_pBrowse(new QPushButton(tr("Browse ..."), this))
    , m_pPerRecord(new QCheckBox(tr("Each record's own file, named by the field"), this))
    , m_pField(new QComboBox(this))
{
    setWindowTitle(tr("Attach File"));
    auto* fileLabel = new QLabel(tr("File Name"), this);
    fileLabel->setBuddy(m_pFile);
    auto* descriptionLabel = new QLabel(tr("Description"), this);
    descriptionLabel->setBuddy(m_pDescription);
    m_pFile->setMinimumWidth(260);
    m_pDescription->setMaxLength(kDescriptionLimit);
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { ChooseFileInto(this, tr("Attach File"), m_pFile); });

    // The choices are read once, here, so FieldNameTable must be filled before the dialog is made.
    FillFieldCombo(m_pField);
    // Matches the unchecked box at the start; the toggled handler below runs only on a change.
    m_pField->setEnabled(false);
    m_pPerRecord->setToolTip(tr("Several paths in the field, separated by \";\", attach several files"));
    connect(m_pPerRecord, &QCheckBox::toggled, this, [this](bool perRecord) {
        m_pField->setEnabled(perRecord);
        m_pFile->setEnabled(!perRecord);
        m_pBrowse->setEnabled(!perRecord);
    });

    QDialogButtonBox* buttons = CreateOkCancelButtons(this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(fileLabel, 0, 0);
    layout->addWidget(m_pFile, 0, 1);
    layout->addWidget(m_pBrowse, 0, 2);
    layout->addWidget(m_pPerRecord, 1, 0, 1, 2);
    layout->addWidget(m_pField, 1, 2);
    layout->addWidget(descriptionLabel, 2, 0);
    layout->addWidget(m_pDescription, 2, 1, 1, 2);
    layout->addWidget(buttons, 3, 0, 1, 3);
}

// For the path a.txt and the description Plan the pieces are <%ATTACH "a.txt" , then DESCRIPTION
// "Plan" , then %>; the trailing blanks separate the parts.
std::vector<std::string> CAttachFileDialog::TagPieces() const
{
    std::vector<std::string> pieces;
    if (m_pPerRecord->isChecked()) {
        const std::string field = ToBytes(m_pField->currentText());
        if (field.empty())
            return {};
        // A single character outside the template name set makes the name quoted: Invoice_1 stays
        // bare, while My File becomes "My File".
        bool plain = true;
        for (const char c : field)
            plain = plain && IsTemplateNameChar(static_cast<unsigned char>(c));
        pieces.push_back("<%ATTACH FIELD " + (plain ? field : "\"" + field + "\"") + " ");
    } else {
        const std::string path = ToBytes(m_pFile->text());
        if (path.empty())
            return {};
        pieces.push_back("<%ATTACH \"" + path + "\" ");
    }
    const std::string description = ToBytes(m_pDescription->text());
    if (!description.empty())
        pieces.push_back("DESCRIPTION \"" + description + "\" ");
    pieces.emplace_back("%>");
    return pieces;
}

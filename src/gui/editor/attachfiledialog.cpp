#include "editor/attachfiledialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/dialogbuttons.h"
#include "common/latin1.h"
#include "editor/filechooser.h"

CAttachFileDialog::CAttachFileDialog(QWidget* parent)
    : QDialog(parent)
    , m_pFile(new QLineEdit(this))
    , m_pDescription(new QLineEdit(this))
    , m_pBrowse(new QPushButton(tr("Browse ..."), this))
{
    setWindowTitle(tr("Attach File"));
    auto* fileLabel = new QLabel(tr("File Name"), this);
    fileLabel->setBuddy(m_pFile);
    auto* descriptionLabel = new QLabel(tr("Description"), this);
    descriptionLabel->setBuddy(m_pDescription);
    m_pFile->setMinimumWidth(260);
    m_pDescription->setMaxLength(kDescriptionLimit);
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { ChooseFileInto(this, tr("Attach File"), m_pFile); });

    QDialogButtonBox* buttons = CreateOkCancelButtons(this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(fileLabel, 0, 0);
    layout->addWidget(m_pFile, 0, 1);
    layout->addWidget(m_pBrowse, 0, 2);
    layout->addWidget(descriptionLabel, 1, 0);
    layout->addWidget(m_pDescription, 1, 1, 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 3);
}

std::vector<std::string> CAttachFileDialog::TagPieces() const
{
    const std::string path = ToBytes(m_pFile->text());
    if (path.empty())
        return {};
    std::vector<std::string> pieces{"<%ATTACH \"" + path + "\" "};
    const std::string description = ToBytes(m_pDescription->text());
    if (!description.empty())
        pieces.push_back("DESCRIPTION \"" + description + "\" ");
    pieces.emplace_back("%>");
    return pieces;
}

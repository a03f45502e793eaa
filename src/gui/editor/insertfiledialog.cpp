/*
 * Lets the user type or browse for a path and turns it into a file tag. The browse handler passes
 * the same line edit that takes typing, so TagText reads only that one field.
 */
#include "editor/insertfiledialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/dialogbuttons.h"
#include "common/latin1.h"
#include "editor/filechooser.h"

CInsertFileDialog::CInsertFileDialog(QWidget* parent)
    : QDialog(parent)
    , m_pFile(new QLineEdit(this))
    , m_pBrowse(new QPushButton(tr("Browse..."), this))
{
    setWindowTitle(tr("Insert File"));
    auto* label = new QLabel(tr("File"), this);
    label->setBuddy(m_pFile);
    m_pFile->setMinimumWidth(260);
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { ChooseFileInto(this, tr("Input File"), m_pFile); });

    QDialogButtonBox* buttons = CreateOkCancelButtons(this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_pFile, 0, 1);
    layout->addWidget(m_pBrowse, 0, 2);
    layout->addWidget(buttons, 1, 0, 1, 3);
}

std::string CInsertFileDialog::TagText() const
{
    // The path goes in as typed, between fixed spaces: notes.txt gives "<%FILE notes.txt %>".
    return "<%FILE " + ToBytes(m_pFile->text()) + " %>";
}

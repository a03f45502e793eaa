/*
 * Builds a modal form whose controls hold the whole state: the constructor fills them from the
 * caller's values, and the three getters read them back when asked. Text crosses between byte
 * strings and QString through FromBytes and ToBytes, so the caller sees bytes only. Nothing is
 * checked on OK, so the caller must deal with whatever was entered.
 */
#include "recordfiles/exportrecordsdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "common/dialogbuttons.h"
#include "common/latin1.h"

CExportRecordsDlg::CExportRecordsDlg(const std::vector<std::string>& fieldNames, const std::string& emailField,
                                     const std::string& separator, QWidget* parent)
    : QDialog(parent)
    , m_pEmailField(new QComboBox(this))
    , m_pSeparator(new QLineEdit(this))
    , m_pIncludeHeader(new QCheckBox(QStringLiteral("Include Header"), this))
{
    setWindowTitle(QStringLiteral("Export Records"));
    m_pEmailField->setObjectName(QStringLiteral("emailField"));
    m_pSeparator->setObjectName(QStringLiteral("fieldSeparator"));
    m_pIncludeHeader->setObjectName(QStringLiteral("includeHeader"));

    QStringList names;
    for (const std::string& name : fieldNames)
        names.append(FromBytes(name));
    // A sorted list box: case is ignored; names equal but for case keep their table order.
    std::stable_sort(names.begin(), names.end(), [](const QString& left, const QString& right) {
        return QString::compare(left, right, Qt::CaseInsensitive) < 0;
    });
    m_pEmailField->addItems(names);
    // The match is exact, unlike the sort. With "Zip", "email", "Email" the list becomes "email",
    // "Email", "Zip"; "Email" gives index 1, while "EMAIL" gives -1 and falls back to 0. An empty
    // list keeps -1.
    const int current = names.indexOf(FromBytes(emailField));
    m_pEmailField->setCurrentIndex(current >= 0 ? current : (names.isEmpty() ? -1 : 0));

    m_pSeparator->setText(FromBytes(separator));
    m_pIncludeHeader->setChecked(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Email Field"), m_pEmailField);
    form->addRow(QStringLiteral("Field Separator"), m_pSeparator);
    form->addRow(m_pIncludeHeader);
    QDialogButtonBox* buttons = CreateOkCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

std::string CExportRecordsDlg::EmailField() const
{
    return ToBytes(m_pEmailField->currentText());
}

std::string CExportRecordsDlg::FieldSeparator() const
{
    // Returned as typed, without trimming, so a space or a tab can serve as separator.
    return ToBytes(m_pSeparator->text());
}

bool CExportRecordsDlg::IncludeHeader() const
{
    return m_pIncludeHeader->isChecked();
}

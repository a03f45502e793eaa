#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

// The Export Records dialog (caption "Export Records"): the e-mail field, the separator the
// exported records get and whether the file starts with the three header lines.
class CExportRecordsDlg : public QDialog {
    Q_OBJECT
public:
    // `fieldNames` fills "Email Field", sorted without regard to case (empty names included);
    // `emailField` is pre-selected when it is listed, else the first name. "Field Separator"
    // starts as `separator`; "Include Header" starts cleared.
    CExportRecordsDlg(const std::vector<std::string>& fieldNames, const std::string& emailField,
                      const std::string& separator, QWidget* parent = nullptr);

    // The values on OK. The separator may be empty.
    std::string EmailField() const;
    std::string FieldSeparator() const;
    bool IncludeHeader() const;

    QComboBox* EmailFieldCombo() const { return m_pEmailField; }
    QLineEdit* SeparatorEdit() const { return m_pSeparator; }
    QCheckBox* IncludeHeaderBox() const { return m_pIncludeHeader; }

private:
    QComboBox* m_pEmailField;
    QLineEdit* m_pSeparator;
    QCheckBox* m_pIncludeHeader;
};

#pragma once

#include <QDialog>
#include <string>

class QComboBox;

// "Insert Field": one choice of the names in FieldNameTable (filled and preselected by
// FillFieldCombo when the dialog is made).
class CInsertFieldDialog : public QDialog {
    Q_OBJECT
public:
    explicit CInsertFieldDialog(QWidget* parent = nullptr);

    // "<%FIELD_" + the chosen name + "%>" (an empty name when nothing is chosen).
    std::string TagText() const;

    QComboBox* FieldCombo() const { return m_pField; }

private:
    QComboBox* m_pField;
};

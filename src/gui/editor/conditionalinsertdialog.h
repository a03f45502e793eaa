#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Conditional Insert ": a field, a condition and a constant, and what to insert when the
// condition holds: a text, the value of a field or the contents of a file. Only the input of
// the chosen kind is enabled. Nothing is checked: quotes and empty parts go into the tag as
// typed.
class CConditionalInsertDialog : public QDialog {
    Q_OBJECT
public:
    explicit CConditionalInsertDialog(QWidget* parent = nullptr);

    // "<%IF " + field + " " + operator + " \"" + constant + "\" " + kind + " \"" + argument
    // + "\" %>", the kind being TEXT, FIELD or FILE.
    std::string TagText() const;

    QComboBox* FieldCombo() const { return m_pField; }
    QComboBox* ConditionCombo() const { return m_pCondition; }
    QLineEdit* ConstantEdit() const { return m_pConstant; }
    QRadioButton* TextRadio() const { return m_pTextRadio; }
    QRadioButton* FieldRadio() const { return m_pFieldRadio; }
    QRadioButton* FileRadio() const { return m_pFileRadio; }
    QLineEdit* TextEdit() const { return m_pText; }
    QComboBox* InsertFieldCombo() const { return m_pInsertField; }
    QLineEdit* FileEdit() const { return m_pFile; }
    QPushButton* BrowseButton() const { return m_pBrowse; }

private:
    void UpdateInputs();

    QComboBox* m_pField;
    QComboBox* m_pCondition;
    QLineEdit* m_pConstant;
    QRadioButton* m_pTextRadio;
    QRadioButton* m_pFieldRadio;
    QRadioButton* m_pFileRadio;
    QLineEdit* m_pText;
    QComboBox* m_pInsertField;
    QLineEdit* m_pFile;
    QPushButton* m_pBrowse;
};

#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;

// The Sort Records dialog (caption "Sort Records"): the field to sort by and the direction.
class CSortRecordsDlg : public QDialog {
    Q_OBJECT
public:
    // "Field" lists `fieldNames` in their order with the first one selected; "Descending"
    // starts cleared.
    explicit CSortRecordsDlg(const std::vector<std::string>& fieldNames, QWidget* parent = nullptr);

    // The chosen name (empty when the list is empty) and the direction, on OK.
    std::string FieldName() const;
    bool Descending() const;

    QComboBox* FieldCombo() const { return m_pField; }
    QCheckBox* DescendingBox() const { return m_pDescending; }

private:
    QComboBox* m_pField;
    QCheckBox* m_pDescending;
};

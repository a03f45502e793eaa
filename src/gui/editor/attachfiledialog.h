#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Attach File": the file to attach ("Browse ...", chooser title "Attach File") and an
// optional description of at most 72 characters. Or, with "Each record's own file" checked, the
// field whose value names each record's files (the names of FieldNameTable to choose from).
class CAttachFileDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDescriptionLimit = 72;

    explicit CAttachFileDialog(QWidget* parent = nullptr);

    // The attachment tag in the pieces the tools insert one after another:
    // "<%ATTACH \"" + path + "\" ", then "DESCRIPTION \"" + description + "\" " when the
    // description is not empty, then "%>". Empty when the file name is empty. For each record's
    // own file the first piece is "<%ATTACH FIELD " + field + " " instead, the field name quoted
    // when it holds anything but letters, digits and "_"; empty when no field is chosen.
    std::vector<std::string> TagPieces() const;

    QLineEdit* FileEdit() const { return m_pFile; }
    QLineEdit* DescriptionEdit() const { return m_pDescription; }
    QPushButton* BrowseButton() const { return m_pBrowse; }
    QCheckBox* PerRecordCheck() const { return m_pPerRecord; }
    QComboBox* FieldChoice() const { return m_pField; }

private:
    QLineEdit* m_pFile;
    QLineEdit* m_pDescription;
    QPushButton* m_pBrowse;
    QCheckBox* m_pPerRecord;
    QComboBox* m_pField;
};

#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

// "Attach File": the file to attach ("Browse ...", chooser title "Attach File") and an
// optional description of at most 72 characters.
class CAttachFileDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDescriptionLimit = 72;

    explicit CAttachFileDialog(QWidget* parent = nullptr);

    // The attachment tag in the pieces the tools insert one after another:
    // "<%ATTACH \"" + path + "\" ", then "DESCRIPTION \"" + description + "\" " when the
    // description is not empty, then "%>". Empty when the file name is empty.
    std::vector<std::string> TagPieces() const;

    QLineEdit* FileEdit() const { return m_pFile; }
    QLineEdit* DescriptionEdit() const { return m_pDescription; }
    QPushButton* BrowseButton() const { return m_pBrowse; }

private:
    QLineEdit* m_pFile;
    QLineEdit* m_pDescription;
    QPushButton* m_pBrowse;
};

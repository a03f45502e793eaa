#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

// "Insert File": the path of a file whose contents the tag inserts, typed or chosen with
// "Browse..." (an existing file, chooser title "Input File").
class CInsertFileDialog : public QDialog {
    Q_OBJECT
public:
    explicit CInsertFileDialog(QWidget* parent = nullptr);

    // "<%FILE " + path + " %>", also for an empty path.
    std::string TagText() const;

    QLineEdit* FileEdit() const { return m_pFile; }
    QPushButton* BrowseButton() const { return m_pBrowse; }

private:
    QLineEdit* m_pFile;
    QPushButton* m_pBrowse;
};

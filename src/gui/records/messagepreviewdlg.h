#pragma once

#include <QDialog>
#include <QFont>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The modal Message Preview: subject, sender, recipient and the merged body of one record.
// The body is shown read-only in `messageFont`; the dialog is resizable and keeps its OK
// button centred at the bottom and the body filling the rest.
class CMessagePreviewDlg : public QDialog {
    Q_OBJECT
public:
    CMessagePreviewDlg(const std::string& subject, const std::string& from, const std::string& to,
                       const std::string& body, const QFont& messageFont, QWidget* parent = nullptr);

    // The controls, for tests.
    QLabel* SubjectLabel() const { return m_pSubject; }
    QLabel* FromLabel() const { return m_pFrom; }
    QLabel* ToLabel() const { return m_pTo; }
    QPlainTextEdit* BodyEdit() const { return m_pBody; }
    QPushButton* OkButton() const { return m_pOk; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_pSubject;
    QLabel* m_pFrom;
    QLabel* m_pTo;
    QPlainTextEdit* m_pBody;
    QPushButton* m_pOk;
};

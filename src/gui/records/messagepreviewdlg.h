#pragma once

#include <QDialog>
#include <QFont>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

// The modal Message Preview: subject, sender, recipient and the merged body of one record.
// The body is shown read-only in `messageFont`; the dialog is resizable and keeps its OK
// button centred at the bottom and the body filling the rest. A non-empty `html` (the mail's
// HTML part) is shown rendered under the body, the two sharing the space.
class CMessagePreviewDlg : public QDialog {
    Q_OBJECT
public:
    CMessagePreviewDlg(const std::string& subject, const std::string& from, const std::string& to,
                       const std::string& body, const QFont& messageFont, QWidget* parent = nullptr,
                       const std::string& html = std::string());

    // The controls, for tests.
    QLabel* SubjectLabel() const { return m_pSubject; }
    QLabel* FromLabel() const { return m_pFrom; }
    QLabel* ToLabel() const { return m_pTo; }
    QPlainTextEdit* BodyEdit() const { return m_pBody; }
    QTextBrowser* HtmlView() const { return m_pHtml; }
    QPushButton* OkButton() const { return m_pOk; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_pSubject;
    QLabel* m_pFrom;
    QLabel* m_pTo;
    QPlainTextEdit* m_pBody;
    QTextBrowser* m_pHtml = nullptr;
    QPushButton* m_pOk;
};

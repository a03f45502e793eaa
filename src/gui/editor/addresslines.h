#pragma once

#include <QWidget>

class CQuilleryDoc;
class QCheckBox;
class QLineEdit;
class QToolButton;

// The Cc, Bcc and Reply-To lines under the subject: three template editors and the "Send as HTML
// too" switch behind a fold button, folded until used. They edit the document's Extras(); every
// edit marks the document modified. A document opened with any of them set shows them unfolded.
class CAddressLines : public QWidget {
    Q_OBJECT
public:
    explicit CAddressLines(CQuilleryDoc* doc, QWidget* parent = nullptr);

    // Puts the document's values into the editors (not marking it modified) and unfolds the
    // lines exactly when a value is set.
    void ShowDocumentValues();

    [[nodiscard]] bool IsUnfolded() const;
    QToolButton* FoldButton() const { return m_pFoldButton; }
    QLineEdit* CcEdit() const { return m_pCcEdit; }
    QLineEdit* BccEdit() const { return m_pBccEdit; }
    QLineEdit* ReplyToEdit() const { return m_pReplyToEdit; }
    QCheckBox* HtmlCheck() const { return m_pHtmlCheck; }

private:
    void SetUnfolded(bool unfolded);
    void OnEdited();

    CQuilleryDoc* m_pDoc;
    QToolButton* m_pFoldButton = nullptr;
    QWidget* m_pLines = nullptr;
    QLineEdit* m_pCcEdit = nullptr;
    QLineEdit* m_pBccEdit = nullptr;
    QLineEdit* m_pReplyToEdit = nullptr;
    QCheckBox* m_pHtmlCheck = nullptr;
    bool m_bShowing = false;
    bool m_bWriting = false;
};

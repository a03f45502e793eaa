#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/replacerequest.h"

class CQuilleryDoc;
class QFont;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The message pane: the subject line and the message body of the mailing, both edited as
// ISO-8859-1 text in the message font. A view of the document's two templates: every edit
// writes both back to the document as bytes and marks it modified, and a template the
// document gets from elsewhere (loading, a message file) is shown. Positions given or returned by the search
// functions are byte offsets into the body, where a line end (CR LF) counts two.
class CMessageView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20082;

    // Reads the message font from the settings ("MessageFont", Courier 10 by default). Shows
    // `doc` (not owned); without one the pane keeps a document of its own.
    explicit CMessageView(CQuilleryDoc* doc, QWidget* parent = nullptr);
    ~CMessageView() override;

    // The subject and body templates as bytes (body line ends are CR LF). A body set with
    // other line ends is returned unchanged until the user edits it; the editor shows every CR
    // LF, lone CR and lone LF as one line break and writes CR LF for each from then on.
    // Setting a text sets the document's and does not mark it modified.
    std::string Subject() const;
    void SetSubject(const std::string& subject);
    std::string Body() const;
    void SetBody(const std::string& body);

    // Replaces the body's selection (or inserts at the caret) with `text`, marks the document
    // modified, focuses the body and leaves the caret right after the inserted text. When the
    // subject line had the focus last (of the two editors), does the same in the subject.
    void InsertText(const std::string& text);

    // Searches the body from its selection (see FindMatch in messagesearch.h). On a match
    // selects it, scrolls it into view and returns true; else leaves the selection alone.
    bool FindInMessage(const std::string& findText, bool forward, bool matchCase);
    // True when the body's selection is exactly `findText` (ignoring case unless matchCase).
    bool SelectionMatches(const std::string& findText, bool matchCase) const;
    // A selected match is replaced and the next one selected; otherwise the next match is
    // only selected. Beeps when no further match is found.
    void ReplaceInMessage(const std::string& findText, bool forward, bool matchCase, const std::string& replacement);
    // Replaces the selected match (or the first one found in `forward`'s direction) and
    // every later match up to the end of the body, as one undo step; the caret ends after
    // the last replacement. Nothing happens without a first match.
    void ReplaceAllInMessage(const std::string& findText, bool forward, bool matchCase,
                             const std::string& replacement);

    // Where the Replace dialog's values come from for ReplaceOne; the main frame installs it
    // and it returns false while no Replace dialog is open. Process-wide, GUI thread only.
    using ReplaceRequestSource = std::function<bool(CReplaceRequest& request)>;
    static void SetReplaceRequestSource(ReplaceRequestSource source);
    // The Replace dialog's "Replace" (posted to the pane). -1 when no Replace dialog is open
    // (nothing done), else 0 after ReplaceInMessage with the dialog's values.
    Q_INVOKABLE int ReplaceOne();

    // The body's selection as byte offsets [start, end), and setting it (clamped to the body).
    std::pair<std::size_t, std::size_t> MessageSelection() const;
    void SetMessageSelection(std::size_t start, std::size_t end);

    // The font of both editors; applying one does not store it (see messagefont.h).
    QFont MessageFont() const;
    void ApplyMessageFont(const QFont& font);

    QLineEdit* SubjectEdit() const { return m_pSubjectEdit; }
    QPlainTextEdit* MessageEdit() const { return m_pMessageEdit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSubjectChanged();
    void OnMessageChanged();
    void WriteEditsToDocument();
    void ShowSubject();
    void ShowBody();
    std::string EditorBytes() const;
    void ReplaceRange(std::size_t start, std::size_t end, const std::string& text);
    void CommitRecordEdit();

    CQuilleryDoc* m_pDoc;
    QLabel* m_pSubjectLabel = nullptr;
    QLabel* m_pMessageLabel = nullptr;
    QLineEdit* m_pSubjectEdit = nullptr;
    QPlainTextEdit* m_pMessageEdit = nullptr;
    bool m_bSettingText = false;    // filling the editors: their change signals are not edits
    bool m_bWritingEdits = false;   // writing an edit back: the document's echo is not shown
    // Which of the two editors had the focus last: the tag tools insert into that one.
    bool m_bSubjectHadFocus = false;

};

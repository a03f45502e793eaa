#include "editor/messageview.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <utility>

#include "common/latin1.h"
#include "common/undokeys.h"
#include "document/quillerydoc.h"
#include "editor/addresslines.h"
#include "editor/messagefont.h"
#include "editor/messagesearch.h"

namespace {

CMessageView::ReplaceRequestSource& ReplaceSource()
{
    static CMessageView::ReplaceRequestSource source;
    return source;
}

// QTextDocument keeps line breaks as paragraph (or, after Shift+Enter, line) separators.
bool IsBreak(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// The raw text keeps a no-break space as it is; toPlainText() would turn it into a blank.
QString RawText(const QPlainTextEdit* edit)
{
    return edit->document()->toRawText();
}

// The bytes one editor position stands for in the message's UTF-8 with CR LF line ends; the
// high half of a surrogate pair carries the pair's four.
std::size_t ByteLength(QChar c)
{
    if (IsBreak(c))
        return 2;
    const char16_t unit = c.unicode();
    if (unit < 0x80)
        return 1;
    if (unit < 0x800)
        return 2;
    if (c.isHighSurrogate())
        return 4;
    return c.isLowSurrogate() ? 0 : 3;
}

std::size_t EditorToByte(const QString& raw, int position)
{
    std::size_t offset = 0;
    for (int i = 0; i < position && i < raw.size(); ++i)
        offset += ByteLength(raw[i]);
    return offset;
}

int ByteToEditor(const QString& raw, std::size_t offset)
{
    std::size_t consumed = 0;
    int i = 0;
    for (; i < raw.size() && consumed < offset; ++i)
        consumed += ByteLength(raw[i]);
    // Never between the halves of a pair.
    if (i < raw.size() && raw[i].isLowSurrogate())
        ++i;
    return i;
}

// Every kind of line end becomes one editor line break.
QString BytesToDisplay(const std::string& bytes)
{
    std::string lines;
    lines.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            lines.push_back('\n');
        } else {
            lines.push_back(bytes[i]);
        }
    }
    return FromBytes(lines);
}

class CWaitCursor {
public:
    CWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

qsizetype CommonPrefixLength(const QString& a, const QString& b)
{
    qsizetype length = 0;
    while (length < a.size() && length < b.size() && a[length] == b[length])
        ++length;
    return length;
}

}  // namespace

CMessageView::CMessageView(CQuilleryDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_pDoc(doc ? doc : new CQuilleryDoc(this))
{
    m_pSubjectLabel = new QLabel(tr("&Subject:"), this);
    m_pSubjectLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pSubjectEdit = new QLineEdit(this);
    m_pSubjectEdit->setToolTip(tr("The subject field"));
    m_pSubjectEdit->setAccessibleName(tr("Subject"));
    m_pSubjectLabel->setBuddy(m_pSubjectEdit);

    m_pMessageLabel = new QLabel(tr("Message:"), this);
    m_pMessageEdit = new QPlainTextEdit(this);
    m_pMessageEdit->setToolTip(tr("The message field"));
    m_pMessageEdit->setAccessibleName(tr("Message"));
    m_pMessageEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as in the other panes; Enter breaks the line.
    m_pMessageEdit->setTabChangesFocus(true);
    m_pMessageLabel->setBuddy(m_pMessageEdit);

    // The selection stays visible while the Find or Replace dialog has the focus.
    QPalette palette = m_pMessageEdit->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_pMessageEdit->setPalette(palette);

    QFont labelFont = font();
    labelFont.setWeight(QFont::Bold);
    m_pSubjectLabel->setFont(labelFont);
    m_pMessageLabel->setFont(labelFont);

    // The editors keep a margin to the pane's edges and take all the room that is left.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->addWidget(m_pSubjectLabel, 0, 0);
    layout->addWidget(m_pSubjectEdit, 0, 1);
    layout->addWidget(new CAddressLines(doc, this), 1, 1);
    layout->addWidget(m_pMessageLabel, 2, 0, 1, 2);
    layout->addWidget(m_pMessageEdit, 3, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(3, 1);

    ApplyMessageFont(FontFromLogical(ReadMessageFontSettings()));

    connect(m_pSubjectEdit, &QLineEdit::textChanged, this, &CMessageView::OnSubjectChanged);
    connect(m_pMessageEdit, &QPlainTextEdit::textChanged, this, &CMessageView::OnMessageChanged);
    m_pSubjectEdit->installEventFilter(this);
    m_pMessageEdit->installEventFilter(this);
    // Both templates are document text: their typing is undone on the document's stack.
    m_pSubjectEdit->setProperty(kDocumentUndoProperty, true);
    m_pMessageEdit->setProperty(kDocumentUndoProperty, true);

    connect(m_pDoc, &CQuilleryDoc::subjectChanged, this, &CMessageView::ShowSubject);
    connect(m_pDoc, &CQuilleryDoc::bodyChanged, this, &CMessageView::ShowBody);
    ShowSubject();
    ShowBody();
}

CMessageView::~CMessageView() = default;

std::string CMessageView::Subject() const
{
    return m_pDoc->Subject();
}

void CMessageView::SetSubject(const std::string& subject)
{
    m_pDoc->SetSubject(subject);
}

std::string CMessageView::Body() const
{
    return m_pDoc->Body();
}

void CMessageView::SetBody(const std::string& body)
{
    m_pDoc->SetBody(body);
}

void CMessageView::ShowSubject()
{
    if (m_bWritingEdits)
        return;
    m_bSettingText = true;
    const QString text = FromBytes(m_pDoc->Subject());
    const qsizetype changedAt = CommonPrefixLength(m_pSubjectEdit->text(), text);
    m_pSubjectEdit->setText(text);
    // An undone or redone edit leaves the caret where the text changed.
    m_pSubjectEdit->setCursorPosition(static_cast<int>(changedAt));
    m_bSettingText = false;
}

void CMessageView::ShowBody()
{
    if (m_bWritingEdits)
        return;
    m_bSettingText = true;
    const QString text = BytesToDisplay(m_pDoc->Body());
    const qsizetype changedAt = CommonPrefixLength(m_pMessageEdit->toPlainText(), text);
    m_pMessageEdit->setPlainText(text);
    QTextCursor cursor = m_pMessageEdit->textCursor();
    cursor.setPosition(static_cast<int>(std::min<qsizetype>(changedAt, m_pMessageEdit->document()->characterCount() - 1)));
    m_pMessageEdit->setTextCursor(cursor);
    m_bSettingText = false;
}

void CMessageView::OnSubjectChanged()
{
    if (!m_bSettingText)
        WriteEditsToDocument();
}

void CMessageView::OnMessageChanged()
{
    if (!m_bSettingText)
        WriteEditsToDocument();
}

void CMessageView::WriteEditsToDocument()
{
    // Either edit writes both templates, so a body given with other line ends takes CR LF
    // from the first edit of the pane on.
    m_bWritingEdits = true;
    m_pDoc->EditMessage(ToBytes(m_pSubjectEdit->text()), EditorBytes());
    m_bWritingEdits = false;
}

std::string CMessageView::EditorBytes() const
{
    const QString raw = RawText(m_pMessageEdit);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(raw.size()) + 16);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= raw.size(); ++i) {
        if (i < raw.size() && !IsBreak(raw[i]))
            continue;
        bytes += ToBytes(raw.mid(lineStart, i - lineStart));
        if (i < raw.size())
            bytes += "\r\n";
        lineStart = i + 1;
    }
    return bytes;
}

std::pair<std::size_t, std::size_t> CMessageView::MessageSelection() const
{
    const QTextCursor cursor = m_pMessageEdit->textCursor();
    const QString raw = RawText(m_pMessageEdit);
    return {EditorToByte(raw, cursor.selectionStart()), EditorToByte(raw, cursor.selectionEnd())};
}

void CMessageView::SetMessageSelection(std::size_t start, std::size_t end)
{
    const QString raw = RawText(m_pMessageEdit);
    QTextCursor cursor = m_pMessageEdit->textCursor();
    cursor.setPosition(ByteToEditor(raw, start));
    cursor.setPosition(ByteToEditor(raw, end), QTextCursor::KeepAnchor);
    m_pMessageEdit->setTextCursor(cursor);
    m_pMessageEdit->ensureCursorVisible();
}

void CMessageView::ReplaceRange(std::size_t start, std::size_t end, const std::string& text)
{
    const QString raw = RawText(m_pMessageEdit);
    QTextCursor cursor = m_pMessageEdit->textCursor();
    cursor.setPosition(ByteToEditor(raw, start));
    cursor.setPosition(ByteToEditor(raw, end), QTextCursor::KeepAnchor);
    // One edit of the document: the change handler refreshes both strings and marks the
    // document modified, and Undo takes the whole replacement back.
    cursor.insertText(BytesToDisplay(text));
    m_pMessageEdit->setTextCursor(cursor);
    m_pMessageEdit->ensureCursorVisible();
}

void CMessageView::InsertText(const std::string& text)
{
    // A tag tool's button takes the focus when clicked; the tag goes where the user was typing.
    if (m_bSubjectHadFocus) {
        m_pSubjectEdit->insert(FromBytes(text));
        if (m_pDoc)
            m_pDoc->SetModifiedFlag();
        m_pSubjectEdit->setFocus();
        return;
    }
    const auto [start, end] = MessageSelection();
    ReplaceRange(start, end, text);
    // An empty text over an empty selection changes nothing, yet the command was used.
    m_pDoc->SetModifiedFlag();
    m_pMessageEdit->setFocus();
}

bool CMessageView::SelectionMatches(const std::string& findText, bool matchCase) const
{
    if (findText.empty())
        return false;
    const auto [start, end] = MessageSelection();
    if (end - start != findText.size())
        return false;
    const std::string bytes = EditorBytes();
    return TextEquals(std::string_view(bytes).substr(start, end - start), findText, matchCase);
}

bool CMessageView::FindInMessage(const std::string& findText, bool forward, bool matchCase)
{
    CWaitCursor waitCursor;
    const auto [start, end] = MessageSelection();
    const std::string bytes = EditorBytes();
    const std::optional<std::size_t> match = FindMatch(bytes, findText, start, end, forward, matchCase);
    if (!match)
        return false;
    SetMessageSelection(*match, *match + findText.size());
    return true;
}

void CMessageView::ReplaceInMessage(const std::string& findText, bool forward, bool matchCase,
                                    const std::string& replacement)
{
    const auto [start, end] = MessageSelection();
    if (end > start && SelectionMatches(findText, matchCase)) {
        ReplaceRange(start, end, replacement);
        FindInMessage(findText, forward, matchCase);
        return;
    }
    if (!FindInMessage(findText, forward, matchCase))
        QApplication::beep();
}

void CMessageView::ReplaceAllInMessage(const std::string& findText, bool forward, bool matchCase,
                                       const std::string& replacement)
{
    if (!SelectionMatches(findText, matchCase) && !FindInMessage(findText, forward, matchCase))
        return;

    CWaitCursor waitCursor;
    // After each replacement the search goes on forward from the caret, which stands after
    // the replacement, so every later match lies in the untouched rest of the text: the
    // whole run can be computed on the bytes and applied as one edit.
    const std::string bytes = EditorBytes();
    const std::size_t first = MessageSelection().first;
    std::string middle;
    std::size_t position = first;
    std::optional<std::size_t> match = first;
    while (match) {
        middle.append(bytes, position, *match - position);
        middle += replacement;
        position = *match + findText.size();
        match = FindMatch(bytes, findText, position, position, true, matchCase);
    }
    ReplaceRange(first, position, middle);
}

void CMessageView::SetReplaceRequestSource(ReplaceRequestSource source)
{
    ReplaceSource() = std::move(source);
}

int CMessageView::ReplaceOne()
{
    CReplaceRequest request;
    if (!ReplaceSource() || !ReplaceSource()(request))
        return -1;
    ReplaceInMessage(request.findText, request.forward, request.matchCase, request.replacement);
    return 0;
}

QFont CMessageView::MessageFont() const
{
    return m_pMessageEdit->font();
}

void CMessageView::ApplyMessageFont(const QFont& font)
{
    m_pSubjectEdit->setFont(font);
    m_pMessageEdit->setFont(font);
}

bool CMessageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pSubjectEdit || watched == m_pMessageEdit) {
        if (event->type() == QEvent::FocusIn) {
            m_bSubjectHadFocus = watched == m_pSubjectEdit;
            CommitRecordEdit();
        }
        // Undo and Redo keys go to the document's stack, which holds this typing.
        if (IsUndoKeyCheck(event) || IsRedoKeyCheck(event))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CMessageView::CommitRecordEdit()
{
    // An open in-place edit of a record is taken over before the message is worked on.
    m_pDoc->CommitRecordEdit();
}

/*
 * Shows an already merged message in a dialog whose controls are placed by hand, without a layout.
 * The constructor creates them at positions scaled from dialog units by the dialog's font. From
 * then on resizeEvent sets the sizes, taking the margin and the top of the body from where the
 * constructor put the body. The HTML view exists only when there is HTML to show, so m_pHtml must
 * be tested before use.
 */
#include "records/messagepreviewdlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>

#include "common/latin1.h"
#include "common/programicon.h"
#include "records/dialogunits.h"
#include "records/messagepreview.h"

namespace {

QLabel* NewCaption(const QString& text, const QFont& bold, const QRect& geometry, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(bold);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(geometry);
    return label;
}

QLabel* NewValue(const std::string& text, const QRect& geometry, QWidget* parent)
{
    auto* label = new QLabel(FromBytes(text), parent);
    // By default a label guesses whether its text is rich text; with this a subject such as
    // "<b>Hi</b>" shows its tags as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setGeometry(geometry);
    return label;
}

}  // namespace

CMessagePreviewDlg::CMessagePreviewDlg(const std::string& subject, const std::string& from, const std::string& to,
                                       const std::string& body, const QFont& messageFont, QWidget* parent,
                                       const std::string& html)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Message Preview"));
    setWindowIcon(ProgramIcon());
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);

    const CDialogUnits du(font());
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    // A bold font taller than 8 vertical units would otherwise be clipped in its label.
    const int lineHeight = std::max(du.Y(8), QFontMetrics(bold).height());

    QLabel* subjectCaption = NewCaption(QStringLiteral("Subject:"), bold, QRect(du.X(7), du.Y(7), du.X(31), lineHeight), this);
    QLabel* fromCaption = NewCaption(QStringLiteral("From:"), bold, QRect(du.X(7), du.Y(17), du.X(31), lineHeight), this);
    QLabel* toCaption = NewCaption(QStringLiteral("To:"), bold, QRect(du.X(7), du.Y(27), du.X(31), lineHeight), this);
    m_pSubject = NewValue(subject, QRect(du.X(41), du.Y(7), du.X(198), lineHeight), this);
    m_pFrom = NewValue(from, QRect(du.X(41), du.Y(17), du.X(198), lineHeight), this);
    m_pTo = NewValue(to, QRect(du.X(41), du.Y(27), du.X(198), lineHeight), this);
    m_pSubject->setObjectName(QStringLiteral("subject"));
    m_pFrom->setObjectName(QStringLiteral("from"));
    m_pTo->setObjectName(QStringLiteral("to"));
    subjectCaption->setBuddy(m_pSubject);
    fromCaption->setBuddy(m_pFrom);
    toCaption->setBuddy(m_pTo);
    // Assistive technology reads each value as its name (a label's text) and the caption as
    // its description.
    m_pSubject->setAccessibleDescription(QStringLiteral("Subject:"));
    m_pFrom->setAccessibleDescription(QStringLiteral("From:"));
    m_pTo->setAccessibleDescription(QStringLiteral("To:"));

    m_pBody = new QPlainTextEdit(this);
    m_pBody->setObjectName(QStringLiteral("body"));
    m_pBody->setAccessibleName(QStringLiteral("Message"));
    m_pBody->setReadOnly(true);
    // Long lines scroll sideways, so the line breaks seen are those of the message.
    m_pBody->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pBody->setFont(messageFont);
    m_pBody->setGeometry(du.Rect(7, 37, 232, 93));
    m_pBody->setPlainText(FromBytes(ToDisplayLineEnds(body)));
    if (!html.empty()) {
        m_pHtml = new QTextBrowser(this);
        m_pHtml->setObjectName(QStringLiteral("html"));
        m_pHtml->setAccessibleName(QStringLiteral("HTML part"));
        // Links and images are shown, never followed or fetched.
        m_pHtml->setOpenLinks(false);
        // Decoded as UTF-8, while the plain body and the header values go through FromBytes.
        m_pHtml->setHtml(QString::fromUtf8(html.data(), static_cast<int>(html.size())));
    }

    m_pOk = new QPushButton(QStringLiteral("&OK"), this);
    m_pOk->setDefault(true);
    m_pOk->setGeometry(du.Rect(97, 135, 50, 14));
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);

    resize(du.X(246), du.Y(156));
}

void CMessagePreviewDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The body is only ever resized, never moved, so its x stays the margin at every call.
    const int margin = m_pBody->x();
    const int width = this->width();
    const int height = this->height();
    m_pOk->move((width - m_pOk->width()) / 2, height - margin - m_pOk->height());
    // Two margins are taken off, one between text and button and one below the button. With height
    // 400, margin 10, body top 60 and button height 25, 295 is left. The clamps to 0 here and
    // below keep sizes from going negative in a very small dialog.
    const int textHeight = std::max(0, height - 2 * margin - m_pBody->y() - m_pOk->height());
    if (m_pHtml) {
        // Continuing with 295: the body gets (295 - 10) / 2 = 142 and the HTML view the remaining
        // 143, starting at 60 + 142 + 10 = 212. It ends at 355, one margin above the button at
        // 365.
        const int bodyHeight = std::max(0, (textHeight - margin) / 2);
        m_pBody->resize(std::max(0, width - 2 * margin), bodyHeight);
        m_pHtml->setGeometry(margin, m_pBody->y() + bodyHeight + margin, std::max(0, width - 2 * margin),
                             std::max(0, textHeight - bodyHeight - margin));
    } else {
        m_pBody->resize(std::max(0, width - 2 * margin), textHeight);
    }
    // The values keep their left edge and stretch to the right margin.
    for (QLabel* value : {m_pSubject, m_pFrom, m_pTo})
        value->resize(std::max(0, width - margin - value->x()), value->height());
}

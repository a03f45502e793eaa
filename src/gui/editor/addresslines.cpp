/*
 * Couples the header-line editors and the HTML switch to the document's extras in both directions.
 * User edits pass through OnEdited into the document, and the document's extrasChanged signal
 * brings other changes back through ShowDocumentValues. Two flags break the loop: m_bShowing
 * silences the editors while they are being filled, and m_bWriting ignores the signal while an
 * edit is being stored.
 */
#include "editor/addresslines.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/latin1.h"
#include "document/mailingextras.h"
#include "document/quillerydoc.h"

CAddressLines::CAddressLines(CQuilleryDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_pDoc(doc)
{
    m_pFoldButton = new QToolButton(this);
    m_pFoldButton->setText(tr("Cc, Bcc, Reply-To, HTML"));
    m_pFoldButton->setToolTip(tr("Show or hide the Cc, Bcc and Reply-To lines and the HTML switch"));
    m_pFoldButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pFoldButton->setAutoRaise(true);
    m_pFoldButton->setCheckable(true);

    m_pLines = new QWidget(this);
    auto* form = new QFormLayout(m_pLines);
    form->setContentsMargins(0, 0, 0, 0);
    const auto addLine = [this, form](const QString& label, const QString& tip) {
        auto* edit = new QLineEdit(m_pLines);
        edit->setToolTip(tip);
        // Screen readers get the label without its mnemonic and colon, so "&Cc:" is announced as
        // "Cc".
        edit->setAccessibleName(QString(label).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        form->addRow(label, edit);
        // textChanged also fires for setText, so filling an editor from the document reaches
        // OnEdited too and is stopped there by m_bShowing.
        connect(edit, &QLineEdit::textChanged, this, &CAddressLines::OnEdited);
        return edit;
    };
    m_pCcEdit = addLine(tr("&Cc:"), tr("Copies: a header line; tags are expanded per record"));
    m_pBccEdit = addLine(tr("&Bcc:"), tr("Blind copies: envelope recipients only, never a header line"));
    m_pReplyToEdit = addLine(tr("&Reply-To:"), tr("Where replies go; tags are expanded per record"));
    m_pHtmlCheck = new QCheckBox(tr("Send as &HTML too"), m_pLines);
    m_pHtmlCheck->setToolTip(tr("The message, read as Markdown, also goes as an HTML part (standard mail form only)"));
    form->addRow(QString(), m_pHtmlCheck);
    connect(m_pHtmlCheck, &QCheckBox::toggled, this, &CAddressLines::OnEdited);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_pFoldButton, 0, Qt::AlignLeft);
    layout->addWidget(m_pLines);
    connect(m_pFoldButton, &QToolButton::toggled, this, &CAddressLines::SetUnfolded);
    connect(m_pDoc, &CQuilleryDoc::extrasChanged, this, [this] {
        if (!m_bWriting)
            ShowDocumentValues();
    });
    ShowDocumentValues();
}

void CAddressLines::ShowDocumentValues()
{
    // Without this, the first setText would store the extras while the other editors still hold
    // their old contents.
    m_bShowing = true;
    const CMailingExtras& extras = m_pDoc->Extras();
    m_pCcEdit->setText(FromBytes(extras.cc));
    m_pBccEdit->setText(FromBytes(extras.bcc));
    m_pReplyToEdit->setText(FromBytes(extras.replyTo));
    m_pHtmlCheck->setChecked(extras.sendHtml);
    m_bShowing = false;
    const bool used = !extras.cc.empty() || !extras.bcc.empty() || !extras.replyTo.empty() || extras.sendHtml;
    // setChecked emits toggled only when the state changes. The direct call below covers the other
    // case, such as a new widget with nothing set, whose arrow and hidden lines would otherwise
    // never be set up.
    m_pFoldButton->setChecked(used);
    SetUnfolded(used);
}

bool CAddressLines::IsUnfolded() const
{
    // isHidden tells whether the lines themselves were hidden, so the answer is right even before
    // the window is shown, when isVisible would be false.
    return !m_pLines->isHidden();
}

void CAddressLines::SetUnfolded(bool unfolded)
{
    m_pFoldButton->setArrowType(unfolded ? Qt::DownArrow : Qt::RightArrow);
    m_pLines->setHidden(!unfolded);
}

void CAddressLines::OnEdited()
{
    if (m_bShowing)
        return;
    // Starts from a copy of the current extras so that values without an editor here survive the
    // write.
    CMailingExtras extras = m_pDoc->Extras();
    extras.cc = ToBytes(m_pCcEdit->text());
    extras.bcc = ToBytes(m_pBccEdit->text());
    extras.replyTo = ToBytes(m_pReplyToEdit->text());
    extras.sendHtml = m_pHtmlCheck->isChecked();
    // The document's own signal must not put the texts back while the user types them.
    m_bWriting = true;
    m_pDoc->SetExtras(extras);
    m_bWriting = false;
    m_pDoc->SetModifiedFlag();
}

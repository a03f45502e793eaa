/*
 * Keeps the field list, the e-mail choice and the separator box in step with one document. What
 * the user enters goes to the document through the handlers, and the document's change signals
 * bring new values back to the controls; m_bQuiet marks the time when code, not the user, fills
 * them. Focus moving into or out of the pane commits open edits, so that records and fields are
 * not left half edited. The first show selects a row and settles the separator between document
 * and settings.
 */
#include "recordfiles/databaseview.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>

#include "common/latin1.h"
#include "common/messagebox.h"
#include "common/statustext.h"
#include "common/tooltipsetting.h"
#include "document/quillerydoc.h"
#include "recordfiles/fieldpreviewdlg.h"
#include "records/fieldlistbox.h"
#include "settings/settingsaccess.h"

namespace {

QLabel* NewBoldLabel(const QString& text, const QFont& bold, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(bold);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

CDatabaseView::CDatabaseView(CQuilleryDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_pDoc(doc ? doc : new CQuilleryDoc(this))
    , m_pGroup(new QGroupBox(QStringLiteral("Data Fields"), this))
    , m_pFieldList(new CFieldListBox(m_pDoc->FieldModel(), m_pGroup))
    , m_pEmailChoice(new QComboBox(this))
    , m_pSeparatorEdit(new QLineEdit(this))
{
    // Explicit weights: the list sits inside the bold group box and must not inherit its font.
    QFont normal = font();
    normal.setWeight(QFont::Normal);
    QFont bold = normal;
    bold.setWeight(QFont::Bold);
    m_pGroup->setFont(bold);
    m_pFieldList->setFont(normal);
    m_pEmailLabel = NewBoldLabel(QStringLiteral("E-Mail Address"), bold, m_pEmailChoice, this);
    m_pSeparatorLabel = NewBoldLabel(QStringLiteral("Field Separator"), bold, m_pSeparatorEdit, this);

    m_pFieldList->setToolTip(QStringLiteral("Fields list"));
    m_pEmailChoice->setToolTip(QStringLiteral("Email field"));
    m_pEmailChoice->setAccessibleName(QStringLiteral("E-Mail Address"));
    m_pSeparatorEdit->setToolTip(QStringLiteral("Fields separator"));
    m_pSeparatorEdit->setAccessibleName(QStringLiteral("Field Separator"));
    // Passes the address of the document's string, not a copy. When the name changes, the handler
    // below therefore only asks the list to refresh.
    m_pFieldList->SetEmailFieldName(&m_pDoc->EmailFieldName());

    auto* groupLayout = new QVBoxLayout(m_pGroup);
    groupLayout->addWidget(m_pFieldList);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pGroup, 1);
    layout->addWidget(m_pEmailLabel);
    layout->addWidget(m_pEmailChoice);
    layout->addWidget(m_pSeparatorLabel);
    layout->addWidget(m_pSeparatorEdit);
    m_pFieldList->setMinimumHeight(3 * 16 + 4);

    // The choices must exist before ShowValues can select one of them. Both run before the
    // connections are made, so filling the controls does not mark the document modified.
    RebuildEmailChoices();
    ShowValues();

    connect(m_pFieldList, &CFieldListBox::fieldsChanged, this, &CDatabaseView::FieldListChanged);
    connect(m_pFieldList, &CFieldListBox::previewRequested, this, &CDatabaseView::PreviewField);
    connect(m_pFieldList, &CFieldListBox::modifiedByKey, this, [this] { m_pDoc->SetModifiedFlag(true); });
    connect(m_pFieldList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CDatabaseView::UpdateCurrentField);
    connect(m_pSeparatorEdit, &QLineEdit::textChanged, this, &CDatabaseView::OnSeparatorChanged);
    // `activated` is sent only for a choice by the user, so the setCurrentIndex calls in
    // ShowValues and RebuildEmailChoices do not reach this handler.
    connect(m_pEmailChoice, &QComboBox::activated, this, &CDatabaseView::OnEmailChoiceActivated);
    // This signal covers the whole application; OnFocusChanged picks out the moves that cross the
    // pane's border.
    connect(qApp, &QApplication::focusChanged, this, &CDatabaseView::OnFocusChanged);

    // The document's values as they change, whoever changes them.
    connect(m_pDoc, &CQuilleryDoc::fieldNamesChanged, this, [this] {
        RebuildEmailChoices();
        m_pFieldList->RefreshDisplay();
        UpdateCurrentField();
    });
    connect(m_pDoc, &CQuilleryDoc::emailFieldNameChanged, this, [this] {
        ShowValues();
        m_pFieldList->RefreshDisplay();
    });
    connect(m_pDoc, &CQuilleryDoc::separatorChanged, this, &CDatabaseView::ShowValues);
    connect(m_pDoc, &CQuilleryDoc::fieldEditCommitRequested, this, [this] { m_pFieldList->CommitEdit(); });
    UpdateCurrentField();
}

CDatabaseView::~CDatabaseView()
{
    // The pane's own controls let go of the focus as they are destroyed; by then the pane is
    // no longer one to react.
    disconnect(qApp, nullptr, this, nullptr);
}

void CDatabaseView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_bInitialised) {
        // Set before the call, so a show event arriving during InitialUpdate does not start it a
        // second time.
        m_bInitialised = true;
        InitialUpdate();
    }
}

void CDatabaseView::InitialUpdate()
{
    m_pFieldList->SelectRow(0);
    // A document that brings its own separator keeps it; only an empty one takes the stored value.
    if (m_pDoc->Separator().empty())
        m_pDoc->SetSeparator(ReadString(settings::kFieldSeparator));
    // The setting always holds the separator last shown, so the next new document starts with it.
    (void)WriteString(settings::kFieldSeparator, m_pDoc->Separator());
    ShowValues();
    UpdateCurrentField();
}

const std::string& CDatabaseView::Separator() const
{
    return m_pDoc->Separator();
}

void CDatabaseView::SetSeparator(const std::string& separator)
{
    m_pDoc->SetSeparator(separator);
}

const std::string& CDatabaseView::EmailFieldName() const
{
    return m_pDoc->EmailFieldName();
}

void CDatabaseView::SetEmailFieldName(const std::string& name)
{
    m_pDoc->ChooseEmailField(name);
}

std::vector<std::string> CDatabaseView::FieldNames() const
{
    return m_pDoc->FieldNames();
}

void CDatabaseView::SetFieldNames(const std::vector<std::string>& names)
{
    m_pDoc->SetFieldNames(names);
    m_pFieldList->SelectRow(0);
}

void CDatabaseView::TakeOverEntries()
{
    m_pDoc->SetSeparator(ToBytes(m_pSeparatorEdit->text()));
    // Entry 0 stands for "no field". The test for > 0 also covers -1, the index of a box without a
    // selection.
    m_pDoc->SetEmailFieldName(m_pEmailChoice->currentIndex() > 0 ? ToBytes(m_pEmailChoice->currentText())
                                                                  : std::string(kNoEmailField));
}

void CDatabaseView::ShowValues()
{
    // The old value is put back instead of plain false, so a call made while an outer one is
    // filling the controls does not end the outer one's quiet time early.
    const bool wasQuiet = m_bQuiet;
    m_bQuiet = true;
    const int choice = m_pEmailChoice->findText(FromBytes(m_pDoc->EmailFieldName()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A name that is not among the choices leaves the selection as it is.
    if (choice >= 0)
        m_pEmailChoice->setCurrentIndex(choice);
    // Typing can lead back here through the document's separatorChanged. Setting an equal text
    // again would move the cursor to the end in the middle of the user's typing, so it is skipped.
    if (m_pSeparatorEdit->text() != FromBytes(m_pDoc->Separator()))
        m_pSeparatorEdit->setText(FromBytes(m_pDoc->Separator()));
    m_bQuiet = wasQuiet;
}

void CDatabaseView::RebuildEmailChoices()
{
    const bool wasQuiet = m_bQuiet;
    m_bQuiet = true;
    m_pEmailChoice->clear();
    m_pEmailChoice->addItem(QString::fromLatin1(kNoEmailField));
    int selected = 0;
    for (const std::string& name : m_pDoc->m_fieldNames) {
        m_pEmailChoice->addItem(FromBytes(name));
        // The first field of that name wins, and 0 doubles as "not found yet". For the fields
        // Name, Email, Email and the e-mail field Email, the entries after the leading one have
        // the indexes 1, 2 and 3, and 2 is selected.
        if (selected == 0 && name == m_pDoc->EmailFieldName())
            selected = m_pEmailChoice->count() - 1;
    }
    m_pEmailChoice->setCurrentIndex(selected);
    m_bQuiet = wasQuiet;
}

void CDatabaseView::FieldListChanged()
{
    m_pDoc->SetModifiedFlag(true);
    UpdateCurrentField();
}

void CDatabaseView::OnSeparatorChanged()
{
    // Text set by ShowValues came from the document; taking it as input would mark the document
    // modified.
    if (m_bQuiet)
        return;
    m_pDoc->SetSeparator(ToBytes(m_pSeparatorEdit->text()));
    FieldListChanged();
    (void)WriteString(settings::kFieldSeparator, m_pDoc->Separator());
}

void CDatabaseView::OnEmailChoiceActivated()
{
    // The document must hold the new name first, as the search below asks for it there.
    TakeOverEntries();
    int row = 0;
    if (m_pEmailChoice->currentIndex() > 0) {
        const std::vector<std::string>& names = m_pDoc->FieldNames();
        // Rows lack the leading entry of the choices: with the fields Name and Email, choice 2 is
        // row 1. "No field", or a name not found, selects row 0.
        const auto found = std::find(names.begin(), names.end(), m_pDoc->EmailFieldName());
        if (found != names.end())
            row = static_cast<int>(found - names.begin());
    }
    // An open field edit is finished while its row is still the selected one.
    m_pFieldList->CommitEdit();
    m_pFieldList->SelectRow(row);
    m_pFieldList->RefreshDisplay();
    FieldListChanged();
}

void CDatabaseView::OnFocusChanged(QWidget* old, QWidget* now)
{
    // A null widget, as when the application loses or regains the focus, counts as outside. Moves
    // between two of the pane's own controls give equal values and are ignored below.
    const bool wasInside = old && isAncestorOf(old);
    const bool isInside = now && isAncestorOf(now);
    // The menu bar takes the focus while Alt is pressed alone and hands it back on Escape: an
    // open edit goes on meanwhile.
    if (wasInside == isInside || qobject_cast<QMenuBar*>(now))
        return;
    if (isInside) {
        // Activated: an open record edit is taken over before the fields may change.
        if (!old || old->window() == window())
            m_pDoc->CommitRecordEdit();
    } else if (now && now->window() == window()) {
        // Reached only when the focus goes elsewhere in the same window. Switching to another
        // window or application leaves the field edit open.
        m_pFieldList->CommitEdit();
    }
}

void CDatabaseView::UpdateCurrentField()
{
    m_pDoc->SetCurrentFieldRow(m_pFieldList->SelectedRow());
}

void CDatabaseView::ShowStatus(const std::string& text)
{
    // In a window that is not a QMainWindow the text is dropped.
    if (auto* frame = qobject_cast<QMainWindow*>(window()))
        ShowStatusText(frame, FromBytes(text));
}

void CDatabaseView::PreviewField(int row)
{
    // Both edits are committed first, because the dialog is given the document's records and field
    // names and would otherwise miss what was just typed.
    m_pDoc->CommitRecordEdit();
    m_pFieldList->CommitEdit();

    if (m_pDoc->Separator().empty()) {
        // The separator is checked first. A document without fields then gets neither a message
        // nor a dialog.
        ShowMessage(this, QStringLiteral("The Field Separator must not be empty."));
    } else if (!m_pDoc->m_fieldNames.empty()) {
        if (m_pDoc->EmailFieldName() == kNoEmailField) {
            ShowMessage(this, QStringLiteral("No email field selected"));
        } else {
            CFieldPreviewDlg dialog(m_pFieldList->GetFieldName(row), m_pDoc->EmailFieldName(), m_pDoc->Separator(),
                                    m_pDoc->m_fieldNames, m_pDoc->Records(),
                                    [this](const std::string& text) { ShowStatus(text); }, this);
            dialog.exec();
            ApplyToolTipSetting();
        }
    }
    // Runs after a refusal as well as after the dialog, so the list is not left with a previewed
    // row.
    m_pFieldList->SetPreviewedIndex(-1);
}

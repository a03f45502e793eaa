#include "recordfiles/databaseview.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QVBoxLayout>

#include "app/mainframe.h"
#include "app/tooltipsetting.h"
#include "common/latin1.h"
#include "common/messagebox.h"
#include "document/quillerydoc.h"
#include "editor/edittoolsview.h"
#include "recordfiles/fieldpreviewdlg.h"
#include "records/destinationsview.h"
#include "records/fieldlistbox.h"
#include "records/recordlistbox.h"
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
    , m_pDoc(doc)
    , m_pGroup(new QGroupBox(QStringLiteral("Data Fields"), this))
    , m_pFieldList(new CFieldListBox(m_pGroup))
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
    m_pFieldList->SetEmailFieldName(&m_strEmailFieldName);

    auto* groupLayout = new QVBoxLayout(m_pGroup);
    groupLayout->addWidget(m_pFieldList);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pGroup, 1);
    layout->addWidget(m_pEmailLabel);
    layout->addWidget(m_pEmailChoice);
    layout->addWidget(m_pSeparatorLabel);
    layout->addWidget(m_pSeparatorEdit);
    m_pFieldList->setMinimumHeight(3 * 16 + 4);

    RebuildEmailChoices();

    connect(m_pFieldList, &CFieldListBox::fieldsChanged, this, &CDatabaseView::FieldListChanged);
    connect(m_pFieldList, &CFieldListBox::previewRequested, this, &CDatabaseView::PreviewField);
    connect(m_pFieldList, &CFieldListBox::modifiedByKey, this, [this] {
        if (m_pDoc)
            m_pDoc->SetModifiedFlag(true);
    });
    connect(m_pFieldList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CDatabaseView::UpdateTagButtons);
    connect(m_pSeparatorEdit, &QLineEdit::textChanged, this, &CDatabaseView::OnSeparatorChanged);
    connect(m_pEmailChoice, &QComboBox::activated, this, &CDatabaseView::OnEmailChoiceActivated);
    connect(qApp, &QApplication::focusChanged, this, &CDatabaseView::OnFocusChanged);
}

CDatabaseView::~CDatabaseView() = default;

void CDatabaseView::SetPanes(const CPaneSet& panes)
{
    m_panes = panes;
}

void CDatabaseView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_bInitialised) {
        m_bInitialised = true;
        InitialUpdate();
    }
}

void CDatabaseView::InitialUpdate()
{
    RebuildEmailChoices();
    m_pFieldList->SelectRow(0);
    if (m_strSeparator.empty())
        m_strSeparator = ReadString(settings::kFieldSeparator);
    // The setting always holds the separator last shown, so the next new document starts with it.
    (void)WriteString(settings::kFieldSeparator, m_strSeparator);
    ShowValues();
    UpdateTagButtons();
}

void CDatabaseView::SetSeparator(const std::string& separator)
{
    m_strSeparator = separator;
    ShowValues();
}

void CDatabaseView::SetEmailFieldName(const std::string& name)
{
    m_strEmailFieldName = name;
    ShowValues();
}

std::vector<std::string> CDatabaseView::FieldNames() const
{
    return m_pFieldList->FieldNames();
}

void CDatabaseView::SetFieldNames(const std::vector<std::string>& names)
{
    m_pFieldList->SetFieldNames(names);
    RebuildEmailChoices();
    RefreshLists();
    UpdateTagButtons();
}

void CDatabaseView::TakeOverEntries()
{
    m_strEmailFieldName = ToBytes(m_pEmailChoice->currentText());
    m_strSeparator = ToBytes(m_pSeparatorEdit->text());
}

void CDatabaseView::ShowValues()
{
    const bool wasQuiet = m_bQuiet;
    m_bQuiet = true;
    const int choice = m_pEmailChoice->findText(FromBytes(m_strEmailFieldName), Qt::MatchFixedString);
    if (choice >= 0)
        m_pEmailChoice->setCurrentIndex(choice);
    if (m_pSeparatorEdit->text() != FromBytes(m_strSeparator))
        m_pSeparatorEdit->setText(FromBytes(m_strSeparator));
    m_bQuiet = wasQuiet;
}

void CDatabaseView::RebuildEmailChoices()
{
    const bool wasQuiet = m_bQuiet;
    m_bQuiet = true;
    m_pEmailChoice->clear();
    m_pEmailChoice->addItem(QString::fromLatin1(kNoEmailField));
    std::vector<std::string> names;
    int selected = 0;
    for (const std::string& name : m_pFieldList->FieldNames()) {
        if (name.empty())
            continue;
        names.push_back(name);
        m_pEmailChoice->addItem(FromBytes(name));
        if (selected == 0 && name == m_strEmailFieldName)
            selected = m_pEmailChoice->count() - 1;
    }
    m_pEmailChoice->setCurrentIndex(selected);
    if (m_pDoc)
        m_pDoc->m_fieldNames = std::move(names);
    m_bQuiet = wasQuiet;
    // The e-mail field name becomes "(none)" when its field has gone.
    TakeOverEntries();
}

void CDatabaseView::FieldListChanged()
{
    if (m_pDoc)
        m_pDoc->SetModifiedFlag(true);
    TakeOverEntries();
    RebuildEmailChoices();
    RefreshLists();
    UpdateTagButtons();
}

void CDatabaseView::OnSeparatorChanged()
{
    if (m_bQuiet)
        return;
    TakeOverEntries();
    RefreshLists();
    UpdateTagButtons();
    FieldListChanged();
    (void)WriteString(settings::kFieldSeparator, m_strSeparator);
}

void CDatabaseView::OnEmailChoiceActivated()
{
    TakeOverEntries();
    int row = 0;
    if (m_pEmailChoice->currentIndex() > 0) {
        const std::vector<std::string>& names = m_pFieldList->FieldNames();
        const auto found = std::find(names.begin(), names.end(), m_strEmailFieldName);
        if (found != names.end())
            row = static_cast<int>(found - names.begin());
    }
    m_pFieldList->CommitEdit();
    m_pFieldList->SelectRow(row);
    RefreshLists();
    UpdateTagButtons();
    FieldListChanged();
}

void CDatabaseView::OnFocusChanged(QWidget* old, QWidget* now)
{
    const bool wasInside = old && isAncestorOf(old);
    const bool isInside = now && isAncestorOf(now);
    // The menu bar takes the focus while Alt is pressed alone and hands it back on Escape: an
    // open edit goes on meanwhile.
    if (wasInside == isInside || qobject_cast<QMenuBar*>(now))
        return;
    if (isInside) {
        // Activated: an open record edit is taken over before the fields may change.
        if (m_panes.destinations && (!old || old->window() == window()))
            m_panes.destinations->RecordList()->CommitEdit();
    } else if (now && now->window() == window()) {
        m_pFieldList->CommitEdit();
    }
}

void CDatabaseView::UpdateTagButtons()
{
    if (m_panes.editTools)
        m_panes.editTools->UpdateButtons();
}

void CDatabaseView::RefreshLists()
{
    m_pFieldList->RefreshDisplay();
    if (m_panes.destinations)
        m_panes.destinations->RecordList()->RefreshDisplay();
}

void CDatabaseView::ShowStatus(const std::string& text)
{
    if (auto* frame = qobject_cast<CMainFrame*>(window()))
        frame->ShowSendStatus(FromBytes(text));
}

void CDatabaseView::PreviewField(int row)
{
    TakeOverEntries();
    if (m_panes.destinations)
        m_panes.destinations->RecordList()->CommitEdit();
    m_pFieldList->CommitEdit();

    if (m_strSeparator.empty()) {
        ShowMessage(this, QStringLiteral("The Field Separator must not be empty."));
    } else if (m_pDoc && !m_pDoc->m_fieldNames.empty() && m_panes.destinations) {
        if (m_pEmailChoice->currentIndex() <= 0) {
            ShowMessage(this, QStringLiteral("No email field selected"));
        } else {
            CFieldPreviewDlg dialog(m_pFieldList->GetFieldName(row), m_strEmailFieldName, m_strSeparator,
                                    m_pDoc->m_fieldNames, m_panes.destinations->RecordList()->List(),
                                    [this](const std::string& text) { ShowStatus(text); }, this);
            dialog.exec();
            ApplyToolTipSetting();
        }
    }
    m_pFieldList->SetPreviewedIndex(-1);
}

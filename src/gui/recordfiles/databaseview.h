#pragma once

#include <QWidget>
#include <string>
#include <vector>

class CFieldListBox;
class CQuilleryDoc;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// The data-fields pane: the data-field list, the choice of the field that holds the e-mail
// address and the field separator, a view of those values of the document. Edits in its
// controls go to the document at once; values the document gets from elsewhere are shown.
// It opens the Field Preview of a field.
class CDatabaseView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20090;
    static inline const char* const kNoEmailField = "(none)";

    // Shows `doc` (not owned); without one the pane keeps a document of its own.
    explicit CDatabaseView(CQuilleryDoc* doc, QWidget* parent = nullptr);
    ~CDatabaseView() override;

    // The document's values (references valid for the document's life).
    const std::string& Separator() const;
    // Sets the document's separator, without the rules of an edit (document loading).
    void SetSeparator(const std::string& separator);
    // "(none)" when no field is chosen.
    const std::string& EmailFieldName() const;
    // Chooses the field named `name` (letter case ignored) when there is one.
    void SetEmailFieldName(const std::string& name);
    // Every entry of the field list, empty ones included, in list order.
    std::vector<std::string> FieldNames() const;
    // Replaces the document's field list (an empty list gives one empty entry) and selects its
    // first entry. Does not mark the document modified.
    void SetFieldNames(const std::vector<std::string>& names);

    CFieldListBox* FieldListBox() const { return m_pFieldList; }
    QComboBox* EmailChoice() const { return m_pEmailChoice; }
    QLineEdit* SeparatorEdit() const { return m_pSeparatorEdit; }

    // Writes the controls into the document: the e-mail field becomes the selected choice,
    // the separator the edit field's text.
    void TakeOverEntries();
    // Puts the document's values into the controls: the e-mail field's choice is selected and
    // the edit field shows the separator.
    void ShowValues();
    // Rebuilds the e-mail choices ("(none)", then every non-empty field name) and selects the
    // document's e-mail field.
    void RebuildEmailChoices();
    // After a change of the fields or choices made in the pane: marks the document modified.
    void FieldListChanged();

    // Opens the Field Preview for entry `row` of the field list (the list's preview request).
    // Refuses with "The Field Separator must not be empty." or "No email field selected",
    // shows nothing when the document has no field names, and clears the pressed mark after.
    void PreviewField(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitialUpdate();
    void OnSeparatorChanged();
    void OnEmailChoiceActivated();
    void OnFocusChanged(QWidget* old, QWidget* now);
    void UpdateCurrentField();
    void ShowStatus(const std::string& text);

    CQuilleryDoc* m_pDoc;
    QGroupBox* m_pGroup;
    CFieldListBox* m_pFieldList;
    QLabel* m_pEmailLabel;
    QComboBox* m_pEmailChoice;
    QLabel* m_pSeparatorLabel;
    QLineEdit* m_pSeparatorEdit;
    bool m_bInitialised = false;
    bool m_bQuiet = false;  // filling controls from values: their change signals are not edits
};

#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/panes.h"

class CFieldListBox;
class CQuilleryDoc;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// The data-fields pane: the data-field list, the choice of the field that holds the e-mail
// address and the field separator. It owns the document's separator and e-mail field name,
// keeps the document's field-name list (the non-empty names, in order) in step with the
// data-field list, and opens the Field Preview of a field.
class CDatabaseView : public QWidget {
    Q_OBJECT
public:
    // Help context of this pane: 0x20000 plus its layout number.
    static constexpr int kHelpContext = 0x20090;
    static inline const char* const kNoEmailField = "(none)";

    explicit CDatabaseView(CQuilleryDoc* doc, QWidget* parent = nullptr);
    ~CDatabaseView() override;

    // Called once by the document window after all four panes exist.
    void SetPanes(const CPaneSet& panes);

    // The values as last taken over from the controls (TakeOverEntries). The references stay
    // valid for the pane's life, so the lists can draw with them.
    const std::string& Separator() const { return m_strSeparator; }
    // Sets the separator and shows it, without the rules of an edit (document loading).
    void SetSeparator(const std::string& separator);
    // "(none)" when no field is chosen.
    const std::string& EmailFieldName() const { return m_strEmailFieldName; }
    // Sets the e-mail field name and selects its choice when there is one (letter case
    // ignored); the choice is picked again when the field list next changes.
    void SetEmailFieldName(const std::string& name);
    // Every entry of the field list, empty ones included, in list order.
    std::vector<std::string> FieldNames() const;
    // Replaces the field list (an empty list shows one empty entry) and rebuilds the e-mail
    // choices and the document's field names. Does not mark the document modified.
    void SetFieldNames(const std::vector<std::string>& names);

    CFieldListBox* FieldListBox() const { return m_pFieldList; }
    QComboBox* EmailChoice() const { return m_pEmailChoice; }
    QLineEdit* SeparatorEdit() const { return m_pSeparatorEdit; }

    // Reads the controls into the values: the e-mail field name becomes the selected choice's
    // text, the separator the edit field's text.
    void TakeOverEntries();
    // Puts the values into the controls: the choice equal to the e-mail field name (letter case
    // ignored) is selected, when there is one; the edit field shows the separator.
    void ShowValues();
    // Rebuilds the e-mail choices ("(none)", then every non-empty field name) and the
    // document's field names, selects the choice equal to the e-mail field name (exactly;
    // else "(none)") and takes the entries over.
    void RebuildEmailChoices();
    // After any change of the fields or choices: marks the document modified, takes the
    // entries over, rebuilds the choices and updates the tag buttons.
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
    void UpdateTagButtons();
    void RefreshLists();
    void ShowStatus(const std::string& text);

    CQuilleryDoc* m_pDoc;
    CPaneSet m_panes;
    std::string m_strEmailFieldName = kNoEmailField;
    std::string m_strSeparator;
    QGroupBox* m_pGroup;
    CFieldListBox* m_pFieldList;
    QLabel* m_pEmailLabel;
    QComboBox* m_pEmailChoice;
    QLabel* m_pSeparatorLabel;
    QLineEdit* m_pSeparatorEdit;
    bool m_bInitialised = false;
    bool m_bQuiet = false;  // filling controls from values: their change signals are not edits
};

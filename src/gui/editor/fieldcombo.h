#pragma once

class QComboBox;

// Fills a field choice of the tag dialogs with the names of FieldNameTable, sorted
// alphabetically without regard to letter case, and selects the first entry in that order that
// begins with the table's first name (case ignored). Nothing is selected for an empty table.
void FillFieldCombo(QComboBox* combo);

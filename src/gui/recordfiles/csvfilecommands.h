#pragma once

#include <QString>

class CQuilleryDoc;

// The Import CSV, Append CSV and Export CSV commands of a document window, and CSV files
// dropped on it. Messages and dialogs appear over the document's window.

// Import CSV...: asks for a file, shows the Import CSV dialog and replaces the records, the data
// fields, the e-mail field and (when a value holds it) the separator. Marks the document
// modified. A refusal is shown and changes nothing.
void OnImportCsv(CQuilleryDoc* doc);
// Append CSV...: the same, adding the rows as records (columns by name when the header names the
// document's fields) and leaving the fields and the e-mail field alone.
void OnAppendCsv(CQuilleryDoc* doc);
// Export CSV...: asks for a file (.csv, or .tsv for TAB) and writes a header row and one row per
// record with text, UTF-8 with a byte-order mark.
void OnExportCsv(CQuilleryDoc* doc);

// The Import CSV dialog for `path`, then the import or append. Returns true when the document
// changed. An unreadable file gives "Can't open " + its name.
bool ImportCsvFile(CQuilleryDoc* doc, const QString& path, bool append);

// True for the names a document window takes as CSV when dropped: .csv, .tsv, .txt (any case).
bool IsDroppableCsvFile(const QString& path);
// A file dropped on the document window: when the document has records with text, asks first
// whether to replace them, append to them or do nothing; then ImportCsvFile.
void DropCsvFile(CQuilleryDoc* doc, const QString& path);

#pragma once

#include <string>
#include <string_view>

class CQuilleryDoc;

// The Import Records, Append Records and Export Records commands of a document window. Each
// works on the document alone; the file dialogs and messages appear over its window.

// Import Records: asks for a file and replaces the records, the data fields and (from a header)
// the separator and e-mail field with its contents. "The Field Separator must not be empty." is
// shown, and nothing changes, when the document's separator or the header's is empty; a cancelled
// dialog or an unreadable file changes nothing either. Marks the document modified.
void OnImportRecords(CQuilleryDoc* doc);
// Import Records once the file has been read: `bytes` replace the document's records and data
// fields as above. Returns false, changing nothing, when the header's separator is empty (the
// message has been shown then).
bool ImportRecordsFromText(CQuilleryDoc* doc, std::string_view bytes);

// Append Records: asks for a file ("Append Records From File") and appends its non-empty lines
// as active records; nothing else changes and the document is not marked modified. A file that
// cannot be opened gives "Can't open " + its name.
void OnAppendRecords(CQuilleryDoc* doc);

// Export Records: asks for the separator and the header in the Export Records dialog, then for
// a file, and writes the records with non-empty text to it. The document does not change.
void OnExportRecords(CQuilleryDoc* doc);

// The program-wide e-mail field name of the last imported "Email:" line, shared by all
// documents; empty at start.
std::string& RememberedEmailField();

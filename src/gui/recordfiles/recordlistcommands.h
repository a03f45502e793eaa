#pragma once

class CQuilleryDoc;

// The Records menu of a document window over the document's records and data-field list; its
// views follow. The list never ends empty: one default record ("", active, not sent) is left
// when nothing remains.

// Clear Records: one default record remains; marks the document modified.
void OnClearRecords(CQuilleryDoc* doc);
// Clear Data Fields: one empty field entry and the e-mail field "(none)"; the records stay;
// marks the document modified.
void OnClearDataFields(CQuilleryDoc* doc);
// Activate / Deactivate / Invert All Records: every record's active mark set or flipped, and
// not sent; marks the document modified.
void OnSetAllRecordsActive(CQuilleryDoc* doc, bool active);
void OnInvertAllRecords(CQuilleryDoc* doc);
// Deactivate Duplicate Records by the e-mail value (when an e-mail field is chosen) or the whole
// text: the first record of each key keeps its mark; marks the document modified.
void OnDeactivateDuplicateRecords(CQuilleryDoc* doc);
// Sort Records: asks for the field and the direction in the Sort Records dialog; records with
// equal keys keep their order. Does not mark the document modified.
void OnSortRecords(CQuilleryDoc* doc);
// Discard Deactivated / Blank Records (blank: empty text, or a first byte that is a space or a
// byte of the separator). Do not mark the document modified.
void OnDiscardDeactivatedRecords(CQuilleryDoc* doc);
void OnDiscardBlankRecords(CQuilleryDoc* doc);

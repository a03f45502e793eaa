#pragma once

class CQuilleryDoc;

// The Import Message and Export Message commands of a document window. Both work on the
// document's subject and body; its window is the file dialogs' parent.

// Reads a message file chosen by the user: a first line "Subject:" (any letter case) replaces
// the subject with the text after the label up to the first CR LF; the rest (or, without such
// a line, the whole file) replaces the message. Marks the document modified. Cancel or a file
// error changes nothing.
void ImportMessage(CQuilleryDoc* doc);

// Writes "Subject:" + subject + CR LF (only for a non-empty subject) and the message, exactly,
// to a file chosen by the user. The document is not changed.
void ExportMessage(CQuilleryDoc* doc);

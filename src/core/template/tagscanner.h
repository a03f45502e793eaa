#pragma once

#include <string>
#include <string_view>

#include "records/fieldmap.h"

class CAttachmentList;
class CTemplateFileSource;

// Scans `text` once, left to right, and appends it to `output` with its tags resolved:
// field tags against `fields` (null stands for an empty map), file tags through `files`,
// attachment tags registered in `attachments` (appended to, not emptied). An inserted file is
// read as UTF-8 or ISO-8859-1 like a message file (TextFileToUtf8). Inserted text is
// never scanned again. Malformed or unresolved tags stay in the output as written, or the
// rest of the text from the tag on is copied unchanged and scanning ends. Never fails.
// Trailing blanks of a path read as file contents are cut before the file is opened.
// `escape` (may be null) appends a field value that a field tag or a conditional FIELD insertion
// puts into the output, in place of the value itself; conditions still compare the value as it is.
using ValueEscaper = void (*)(std::string_view value, std::string& output);
void ScanTags(std::string_view text, const FieldMap* fields, CTemplateFileSource& files,
              CAttachmentList& attachments, std::string& output, ValueEscaper escape = nullptr);

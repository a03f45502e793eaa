#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// The output of one scan as it was made: stretches of the text and field values. Replaying it
// gives what a new scan of the same text gives for other values of the same field names, as
// long as the scan met nothing but field tags: a file, an attachment or a condition makes the
// output depend on more than the values, and the plan is then not replayable. The values are
// read through pointers into the field map, so the map must keep its keys (only the values
// change, as BuildFieldMap changes them).
struct ScanPlan {
    struct Step {
        std::size_t from = 0;  // a stretch of the text, when value is null
        std::size_t length = 0;
        const std::string* value = nullptr;
    };
    std::vector<Step> steps;
    bool replayable = true;
};

// `plan` (may be null) records the scan.
void ScanTags(std::string_view text, const FieldMap* fields, CTemplateFileSource& files,
              CAttachmentList& attachments, std::string& output, ValueEscaper escape = nullptr,
              ScanPlan* plan = nullptr);

// Appends what ScanTags recorded in `plan` (replayable) would append for `text` now.
void ReplayScan(const ScanPlan& plan, std::string_view text, std::string& output, ValueEscaper escape = nullptr);

#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CDocumentData;
class CTemplateFileSource;

// One file that a record's mail should carry but that cannot be opened.
struct AttachmentFinding {
    std::size_t recordIndex;  // 0-based, counting every record of the list
    std::string path;         // as the record's field names it
};

// What a run would find missing, before it starts: for every active record with text in
// document.records (the taken list, not the loaded one), in order, the files that the body's
// field-form attachment tags name and that cannot be opened, expanded as a run expands them
// (CMailPreparer at `charsPerLine`). `files` (not owned; null for the real file system) is where
// the files are looked for. Each such record would fail with MissingAttachmentError.
[[nodiscard]] std::vector<AttachmentFinding> FindMissingAttachments(const CDocumentData& document, int charsPerLine,
                                                                    CTemplateFileSource* files = nullptr);

#pragma once

#include <string>
#include <vector>

#include "records/fieldmap.h"
#include "template/memoryfilesource.h"

// The outcome of one expansion, in a form that tables can compare.
struct ExpandOutcome {
    std::string text;
    std::vector<std::pair<std::string, std::string>> attachments; // (description, path)
};

// Expands `templateText` with formatting off, files from `files`.
ExpandOutcome ExpandUnformatted(const std::string& templateText, const FieldMap& fields,
                                CMemoryFileSource& files);

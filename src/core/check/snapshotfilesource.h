#pragma once

#include <string>
#include <unordered_map>

#include "template/templatefilesource.h"

// The files of one check, each asked about once: a check looks at one moment, and a mailing
// names the same files (a FILE or ATTACH path of the template) for every record, so a second
// question would ask the file system again for the answer it just gave. Reads pass through. Not
// thread-safe; lives as long as one check.
class CSnapshotFileSource : public CTemplateFileSource {
public:
    // `files` (not owned) answers each first question.
    explicit CSnapshotFileSource(CTemplateFileSource& files) : m_files(files) {}

    [[nodiscard]] bool ReadFile(const std::string& path, std::string& bytes) override;
    [[nodiscard]] bool CanOpen(const std::string& path) override;

private:
    // Per-record paths (ATTACH FIELD) are all different; past this many the answers are not kept.
    static constexpr std::size_t kKeptAnswers = 4096;

    CTemplateFileSource& m_files;
    std::unordered_map<std::string, bool> m_canOpen;
};

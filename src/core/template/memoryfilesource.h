#pragma once

#include <map>
#include <string>

#include "template/templatefilesource.h"

// Files held in memory, keyed by the exact path a tag passes. Used by tests, the fuzzer and
// dry runs. A path that is not a key cannot be opened.
class CMemoryFileSource : public CTemplateFileSource {
public:
    // Adds or replaces the file at `path`.
    void SetFile(const std::string& path, std::string bytes);
    void Clear();

    [[nodiscard]] bool ReadFile(const std::string& path, std::string& bytes) override;
    [[nodiscard]] bool CanOpen(const std::string& path) override;

private:
    std::map<std::string, std::string> m_files;
};

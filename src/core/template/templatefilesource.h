#pragma once

#include <string>

// Where the expander gets the files that tags name. The real implementation is
// CDiskFileSource; tests and the fuzzer supply their own.
class CTemplateFileSource {
public:
    virtual ~CTemplateFileSource() = default;

    // Reads the whole file at `path` into `bytes`, replacing its contents, and returns true.
    // Returns false when the file cannot be opened for reading; `bytes` is then unspecified.
    // The bytes are returned complete: cutting at a NUL byte is the caller's business.
    [[nodiscard]] virtual bool ReadFile(const std::string& path, std::string& bytes) = 0;

    // Returns true when the file at `path` can be opened for reading, without reading it.
    [[nodiscard]] virtual bool CanOpen(const std::string& path) = 0;
};

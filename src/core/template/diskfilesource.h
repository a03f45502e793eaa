#pragma once

#include "template/templatefilesource.h"

// Files on the real file system. Relative paths resolve against the process's working
// directory. Only regular files (or links to them) count as openable: a folder, a device or a
// pipe is refused, as is a path that is empty or contains a NUL byte. Stateless, so one
// instance may serve several threads.
class CDiskFileSource : public CTemplateFileSource {
public:
    [[nodiscard]] bool ReadFile(const std::string& path, std::string& bytes) override;
    [[nodiscard]] bool CanOpen(const std::string& path) override;

    // The instance used by expanders that are given no source of their own.
    static CDiskFileSource& Default();
};

#pragma once

#include <string>

// Whole-file access by path, as raw bytes.

// Reads the whole file at `path` into `bytes` (replacing its contents).
// Returns false when the file cannot be opened or read (a folder, a missing file, no permission);
// then `bytes` is left as it was and `*error` (when given) holds "<path>: <reason>".
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr);

// Replaces the file at `path` with `bytes` so that readers see either the old or the new
// contents, never a mixture: the bytes go to a temporary file in the same folder, are flushed
// to disk and the temporary file is renamed over `path`. A symbolic link at `path` is followed,
// so the file it points to is replaced and the link stays.
// An existing file keeps its permission bits. A new file gets `newFileMode` when it is not
// negative, else 0666 less the process umask.
// Returns false when anything fails; then the file at `path` is untouched, no temporary file is
// left behind and `*error` (when given) holds "<path>: <reason>".
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                                       std::string* error = nullptr, int newFileMode = -1);

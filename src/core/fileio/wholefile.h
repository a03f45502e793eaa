#pragma once

#include <cstddef>
#include <string>

// Whole-file access by path, as raw bytes.

// Reads the whole file at `path` into `bytes` (replacing its contents).
// Returns false when the file cannot be opened or read (a folder, a missing file, no permission);
// then `bytes` is left as it was and `*error` (when given) holds "<path>: <reason>".
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr);

// The most ReadRegularFile takes by default: far above any document or settings file a person
// keeps, far below what would exhaust the memory of the machine.
inline constexpr std::size_t kMaxRegularFileBytes = std::size_t{1} << 30;

// As ReadWholeFile, for files that must be plain files of a sane size (the document, the
// settings and transport files): a device, a pipe or a folder at `path` is refused with
// "<path>: not a regular file", one larger than `maxBytes` with "<path>: File too large".
// Neither is read at all, so an endless source (/dev/zero) cannot exhaust the memory.
[[nodiscard]] bool ReadRegularFile(const std::string& path, std::string& bytes, std::string* error = nullptr,
                                   std::size_t maxBytes = kMaxRegularFileBytes);

// Replaces the file at `path` with `bytes` so that readers see either the old or the new
// contents, never a mixture: the bytes go to a temporary file in the same folder, are flushed
// to disk and the temporary file is renamed over `path`. A symbolic link at `path` is followed,
// so the file it points to is replaced and the link stays.
// Only a regular file (or a link to one) is replaced: anything else at `path` (a device such as
// /dev/zero) is refused with "<path>: not a regular file".
// The new contents are written to an unnamed file (O_TMPFILE) that gets a name only for the
// instant between linkat and rename, so a writer killed while writing leaves nothing behind;
// where the file system has no unnamed files a named temporary is used, and temporaries left
// by dead writers of the same file are removed before each write.
// An existing file keeps its permission bits. A new file gets `newFileMode` when it is not
// negative, else 0666 less the process umask.
// Returns false when anything fails; then the file at `path` is untouched, no temporary file is
// left behind and `*error` (when given) holds "<path>: <reason>".
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                                       std::string* error = nullptr, int newFileMode = -1);

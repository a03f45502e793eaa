#pragma once

#include <string>
#include <string_view>

// Message files: an optional first line "Subject:" + subject + CR LF, then the message text.

// The file text for a subject and message: the subject line only when the subject is not empty
// (nothing between the label and the subject), then the message exactly, no line end added.
std::string BuildMessageFile(std::string_view subject, std::string_view message);

// Reads a message file. When the text begins with "Subject:" (any case) the subject is the text
// after the label up to the first CR LF, byte for byte, and the message what follows that CR LF
// (empty when there is none); `subject` is then replaced. Otherwise `subject` is left as it is
// and the message is the whole text. Returns true when the file had a subject line.
bool ParseMessageFile(std::string_view bytes, std::string& subject, std::string& message);

// The same over files, read with TextFileToUtf8 and written with Utf8ToTextFile. False when the file cannot be read or written, "*error" (when given)
// saying why; the outputs are then untouched. The write replaces the file atomically.
[[nodiscard]] bool ImportMessageFile(const std::string& path, std::string& subject, std::string& message,
                                     std::string* error = nullptr);
[[nodiscard]] bool ExportMessageFile(const std::string& path, std::string_view subject, std::string_view message,
                                     std::string* error = nullptr);

#pragma once

#include <string>
#include <string_view>

#include "recordfiles/recorddata.h"

// Record files: an optional header ("Delimiter:", "Email:", "Headings:") and one record per line.

inline constexpr const char* kEmptySeparatorMessage = "The Field Separator must not be empty.";
inline constexpr const char* kFileExceptionMessage = "A file exception occured.";

enum class RecordFileStatus {
    Ok,
    EmptySeparator,  // the document's separator, or the one a header gives, is empty
    FileError,       // the file cannot be read or written
};

struct ImportSummary {
    bool separatorFromHeader = false;  // the caller saves it as "CSV"/"FieldSeparator"
    std::size_t recordCount = 0;
};

// Import Records from the file's bytes: replaces the records, the data fields and the e-mail
// field of `data`, and the separator when the file has a header. Header labels are recognised
// without regard to case; records are split at CR LF only (a bare LF stays in the record).
// `rememberedEmailField` is the program-wide name taken from the last "Email:" line; it is
// replaced when the file has one, and picks the e-mail field among the headings (ignoring case).
// Afterwards the list holds at least one record and one field entry.
// Returns EmptySeparator, changing nothing, when data.separator is empty or the header's
// "Delimiter:" line gives an empty separator.
[[nodiscard]] RecordFileStatus ImportRecords(std::string_view bytes, RecordData& data,
                                             std::string& rememberedEmailField,
                                             ImportSummary* summary = nullptr);

// Append Records from the file's text: lines end at CR LF or LF, a line longer than 2047
// characters is taken in 2047-character pieces, each a record; empty lines are skipped. A first line starting
// exactly with "Delimiter:" (case matters) drops it and the two lines after it. Nothing else of
// the document changes. Returns the number of records appended.
std::size_t AppendRecords(std::string_view bytes, CRecordList& records);

// Export Records: the text to write, without a line end after the last line. Each record with
// non-empty text follows a CR LF, its first fieldCount - 1 separators (fieldCount = number of
// data-field entries) turned into `newSeparator`, which may be empty. With `includeHeader` the
// "Delimiter:", "Email:" and "Headings:" lines come first.
// Returns EmptySeparator (and leaves `out` alone) when data.separator is empty.
[[nodiscard]] RecordFileStatus ExportRecords(const CRecordList& records,
                                             const std::vector<std::string>& fieldEntries,
                                             std::string_view separator, std::string_view emailField,
                                             std::string_view newSeparator, bool includeHeader,
                                             std::string& out);

// The record text with its first fieldCount - 1 occurrences of oldSeparator (left to right, not
// overlapping) replaced by newSeparator. An empty text or oldSeparator, or fieldCount <= 1,
// gives the text unchanged.
std::string ReplaceFieldSeparators(std::string_view text, std::string_view oldSeparator,
                                   std::string_view newSeparator, long fieldCount);

// The same operations over files, read with TextFileToUtf8 and written with Utf8ToTextFile
// (ISO-8859-1 when every character fits, else UTF-8). The import writes "CSV"/"FieldSeparator" when the header gave
// a separator. A file that cannot be read or written gives FileError with "*error" (when given)
// saying why; nothing is changed then. WriteRecordsFile replaces the file atomically.
[[nodiscard]] RecordFileStatus ImportRecordsFile(const std::string& path, RecordData& data,
                                                 std::string& rememberedEmailField,
                                                 ImportSummary* summary = nullptr, std::string* error = nullptr);
[[nodiscard]] RecordFileStatus AppendRecordsFile(const std::string& path, CRecordList& records,
                                                 std::size_t* appended = nullptr, std::string* error = nullptr);
[[nodiscard]] RecordFileStatus ExportRecordsFile(const std::string& path, const RecordData& data,
                                                 std::string_view newSeparator, bool includeHeader,
                                                 std::string* error = nullptr);

// "Can't open " + the file name without its folder: the message of a failed Append.
std::string CantOpenMessage(const std::string& path);

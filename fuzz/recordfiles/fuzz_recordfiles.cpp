// libFuzzer target: record files and message files on arbitrary bytes. The first byte picks the
// document's separator; the rest is the file. Import, Append and Export must keep their
// documented promises whatever the bytes, and a message file with a subject must build back to
// a file that reads the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "recordfiles/messagefile.h"
#include "recordfiles/recordfile.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void FuzzImportAndExport(std::string_view file, const std::string& documentSeparator) {
    CRecordList records;
    std::vector<std::string> fields;
    std::string separator = documentSeparator;
    std::string emailField = kNoEmailField;
    std::string remembered;
    RecordData data{records, fields, separator, emailField};
    ImportSummary summary;
    const RecordFileStatus status = ImportRecords(file, data, remembered, &summary);
    if (status != RecordFileStatus::Ok) {
        Check(status == RecordFileStatus::EmptySeparator && records.IsEmpty() && fields.empty());
        return;
    }
    Check(records.GetCount() >= 1 && !fields.empty());

    for (const bool header : {false, true}) {
        std::string out;
        const RecordFileStatus exported = ExportRecords(records, fields, separator, emailField, ",", header, out);
        Check((exported == RecordFileStatus::Ok) == !separator.empty());
    }
}

void FuzzAppend(std::string_view file) {
    CRecordList records;
    const std::size_t appended = AppendRecords(file, records);
    Check(appended == records.GetCount());
    for (const CRecord& record : records.Records())
        Check(!record.text.empty() && record.text.size() <= 2047 && record.text.find('\n') == std::string::npos);
}

void FuzzMessageFile(std::string_view file) {
    std::string subject = "kept";
    std::string message;
    if (!ParseMessageFile(file, subject, message)) {
        Check(subject == "kept" && message == file);
        return;
    }
    Check(subject.find("\r\n") == std::string::npos);
    if (subject.empty()) return;  // an empty subject writes no subject line
    std::string again;
    std::string againMessage;
    Check(ParseMessageFile(BuildMessageFile(subject, message), again, againMessage));
    Check(again == subject && againMessage == message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kSeparators[] = {";", ",", "\t", "::", "", " ", "\r\n", "ab"};
    const std::string separator = kSeparators[bytes[0] % (sizeof kSeparators / sizeof kSeparators[0])];
    const std::string_view file(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    FuzzImportAndExport(file, separator);
    FuzzAppend(file);
    FuzzMessageFile(file);
    (void)ReplaceFieldSeparators(file, separator, "|", static_cast<long>(bytes[0]) - 100);
    return 0;
}

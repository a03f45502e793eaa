// libFuzzer target: record files and message files on arbitrary bytes. The first byte picks the
// document's separator; the rest is the file. Import, Append and Export must keep their
// documented promises whatever the bytes, and a message file with a subject must build back to
// a file that reads the same. The same bytes as a CSV file must read back through the writer to
// the same rows, and an import must either change nothing or leave one-line records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "recordfiles/csvimport.h"
#include "recordfiles/csvwriter.h"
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

void FuzzCsv(std::string_view file, const std::string& documentSeparator) {
    CsvFile csv;
    if (ReadCsvFile(file, CsvReadOptions{}, csv) != CsvImportStatus::Ok)
        return;
    std::vector<std::vector<std::string>> rows;
    for (const CsvRow& row : csv.rows)
        rows.push_back(row.fields);
    std::vector<CsvRow> again;
    Check(ReadCsv(WriteCsv(rows, csv.separator), csv.separator, again) && again.size() == rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        Check(again[i].fields == rows[i]);

    CRecordList records;
    records.Append(CRecord{"kept", 1, 0});
    std::vector<std::string> fields{"kept"};
    std::string separator = documentSeparator;
    std::string emailField = kNoEmailField;
    RecordData data{records, fields, separator, emailField};
    CsvImportOptions options;
    const CsvImportStatus status =
        file.size() % 2 == 0 ? ImportCsv(csv, options, data) : AppendCsv(csv, options, data);
    if (status != CsvImportStatus::Ok) {
        Check(records.GetCount() == 1 && records.GetRecord(0).text == "kept" && fields.size() == 1 &&
              separator == documentSeparator);
        return;
    }
    Check(records.GetCount() >= 1 && !fields.empty() && !separator.empty());
    if (separator.find_first_of("\r\n") != std::string::npos)
        return;  // the records are joined by it
    for (const CRecord& record : records.Records())
        Check(record.text.find_first_of("\r\n") == std::string::npos);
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
    FuzzCsv(file, separator);
    (void)ReplaceFieldSeparators(file, separator, "|", static_cast<long>(bytes[0]) - 100);
    return 0;
}

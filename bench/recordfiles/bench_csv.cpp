// Imports a CSV file of 100,000 rows (four columns, every tenth row with a quoted comma, a
// doubled quote and a line break, UTF-8 names) into a document and exports it again; prints the
// time of each step.
//   bench_csv [row count]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recordfiles/csvimport.h"

namespace {

// Generates a CSV text in memory and times three steps on it: reading it into rows, importing
// those rows into a record list, and exporting that list as CSV. No input file is read, so disk
// speed stays out of the read time. The steps depend on their order, since each works on what the
// one before produced. If one fails, the run ends with exit code 1 before any figures are printed.
double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

std::string MakeCsv(std::size_t rows)
{
    std::string csv = "Name,Email,City,Notes\r\n";
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string number = std::to_string(1000000 + i);
        // A hex escape takes in every hex digit that follows it, so the letter after \xBC must not
        // be one of a to f; the r in both names ends it.
        csv += "J\xC3\xBCrgen " + number + ",person." + number + "@mail.example.com,Z\xC3\xBCrich,";
        // Rows 0, 10, 20 and so on get the quoted form, whose value is Smith, "Jr" followed by a
        // line break and second line. Such a row spans two physical lines but is one record.
        csv += i % 10 == 0 ? "\"Smith, \"\"Jr\"\"\r\nsecond line\"\r\n" : "regular customer\r\n";
    }
    return csv;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const std::string csv = MakeCsv(rows);

    CRecordList records;
    std::vector<std::string> fields{""};
    std::string separator = ";";
    std::string emailField = kNoEmailField;
    RecordData data{records, fields, separator, emailField};

    auto start = std::chrono::steady_clock::now();
    CsvFile file;
    if (ReadCsvFile(csv, CsvReadOptions{}, file) != CsvImportStatus::Ok)
        return 1;
    const double readMs = Milliseconds(start);
    start = std::chrono::steady_clock::now();
    CsvImportReport report;
    if (ImportCsv(file, CsvImportOptions{}, data, &report) != CsvImportStatus::Ok)
        return 1;
    const double importMs = Milliseconds(start);
    start = std::chrono::steady_clock::now();
    std::string out;
    // Takes the variables that data was built from, as the import left them. The comma is for the
    // CSV output, while separator belongs to the document.
    if (!ExportCsv(records, fields, separator, ',', out))
        return 1;
    const double exportMs = Milliseconds(start);

    std::printf("CSV of %zu rows, %.1f MB\n", rows, static_cast<double>(csv.size()) / 1e6);
    std::printf("  decode, detect and split: %8.1f ms\n", readMs);
    std::printf("  into the document:        %8.1f ms (%zu records, e-mail field %s)\n", importMs,
                report.recordCount, emailField.c_str());
    std::printf("  import in all:            %8.1f ms\n", readMs + importMs);
    std::printf("  export as CSV:            %8.1f ms (%.1f MB)\n", exportMs, static_cast<double>(out.size()) / 1e6);
    return 0;
}

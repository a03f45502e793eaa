// Saves and loads a document of 1,000,000 records of about 50 bytes and prints the time of each
// direction and the peak resident memory of the process.
//   bench_document [record count] [folder for the file]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "document/documentfile.h"

namespace {

// Builds a document in memory, saves it under a name that carries the process id, loads that file
// into a second document and finally deletes it. The two halves of main sit in separate blocks, so
// the first document is destroyed before the second is filled. A failed save or load is reported
// on stderr and ends the run with exit code 1.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// ru_maxrss is a high-water mark for the whole life of the process and does not fall when memory
// is freed, so the last figure printed covers building, saving and loading together.
long PeakMegabytes() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

// Contents depend on the index alone, so runs with equal counts save equal records. For i = 12345
// the text starts "Recipient number 12345;person.1012345", with active 1 and sent 1. The recipient
// number repeats after 10,000 records; the person number does not.
void FillRecords(CDocumentData& data, std::size_t count) {
    std::vector<CRecord> records(count);
    for (std::size_t i = 0; i < count; ++i) {
        // "Recipient number 12345;person.1234567@mail.example.com": 53 bytes.
        records[i].text = "Recipient number " + std::to_string(10000 + i % 10000) + ";person." + std::to_string(1000000 + i) +
                          "@mail.example.com";
        records[i].active = static_cast<std::int32_t>(i % 2);
        records[i].sent = static_cast<std::int32_t>(i % 3 == 0);
    }
    data.records.Assign(std::move(records));
    data.fieldNames = {"Name", "Email"};
    data.emailFieldName = "Email";
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
    const std::string path = folder + "/bench_document_" + std::to_string(getpid()) + ".qlr";

    std::size_t fileSize = 0;
    {
        CDocumentData data;
        FillRecords(data, count);
        std::printf("records: %zu, average text %zu bytes, peak after building: %ld MB\n", count,
                    data.records.GetRecord(count / 2).text.size(), PeakMegabytes());
        // Started after the document is built, so only the save is timed.
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        if (!SaveDocumentFile(path, data, &error)) {
            std::fprintf(stderr, "save failed: %s\n", error.c_str());
            return 1;
        }
        std::printf("save: %.3f s\n", Seconds(start));
        fileSize = std::filesystem::file_size(path);
    }
    {
        CDocumentData data;
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        if (!LoadDocumentFile(path, data, &error)) {
            std::fprintf(stderr, "load failed: %s\n", error.c_str());
            return 1;
        }
        // Runs before the clock is read, so taking over the records counts towards the load time,
        // and before GetCount is used for the check below.
        data.records.TakeLoadedRecords();
        std::printf("load: %.3f s (%zu records)\n", Seconds(start), data.records.GetCount());
        if (data.records.GetCount() != count) return 1;
    }
    std::filesystem::remove(path);
    std::printf("file size: %.1f MB\npeak memory: %ld MB\n", fileSize / 1e6, PeakMegabytes());
    return 0;
}

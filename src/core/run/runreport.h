#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "records/record.h"
#include "run/sendhost.h"

// What a run did with each record, for the report at its end: how many were sent, failed,
// held back by the check before sending, and are left active, with the failed and held-back
// records and their reasons.
class CRunReport {
public:
    enum class Kind { Sent, Failed, Aborted, Skipped };
    struct Entry {
        std::size_t recordIndex = 0;  // 0-based
        Kind kind = Kind::Sent;
        std::string address;
        int attempts = 0;
        std::string reason;  // the last failure, or the check's findings; empty after a delivery
    };

    void Add(std::size_t recordIndex, const RecordOutcome& outcome);
    void AddSkipped(std::size_t recordIndex, std::string address, std::string reason);

    const std::vector<Entry>& Entries() const { return m_entries; }
    [[nodiscard]] std::size_t Count(Kind kind) const;
    // Records active with text after the run that neither failed nor were held back: those the
    // run did not get to (a stop, an abort).
    [[nodiscard]] std::size_t LeftCount(const std::vector<CRecord>& records) const;

    // "Summary: S sent, F failed, K skipped, L left", then one line per failed and per skipped
    // record: "  failed: record N (address): reason".
    [[nodiscard]] std::vector<std::string> SummaryLines(const std::vector<CRecord>& records) const;

private:
    std::vector<Entry> m_entries;
};

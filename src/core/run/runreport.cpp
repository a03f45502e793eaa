#include "run/runreport.h"

#include <algorithm>
#include <set>

void CRunReport::Add(std::size_t recordIndex, const RecordOutcome& outcome)
{
    Kind kind = Kind::Sent;
    if (outcome.kind == RecordOutcome::Kind::Failed)
        kind = Kind::Failed;
    else if (outcome.kind == RecordOutcome::Kind::Aborted)
        kind = Kind::Aborted;
    m_entries.push_back(Entry{recordIndex, kind, outcome.address, outcome.attempts, outcome.lastReply});
}

void CRunReport::AddSkipped(std::size_t recordIndex, std::string address, std::string reason)
{
    m_entries.push_back(Entry{recordIndex, Kind::Skipped, std::move(address), 0, std::move(reason)});
}

std::size_t CRunReport::Count(Kind kind) const
{
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [kind](const Entry& entry) { return entry.kind == kind; }));
}

std::size_t CRunReport::LeftCount(const std::vector<CRecord>& records) const
{
    std::set<std::size_t> settled;
    for (const Entry& entry : m_entries) {
        if (entry.kind == Kind::Failed || entry.kind == Kind::Skipped)
            settled.insert(entry.recordIndex);
    }
    std::size_t left = 0;
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (records[index].active != 0 && !records[index].text.empty() && settled.count(index) == 0)
            ++left;
    }
    return left;
}

std::vector<std::string> CRunReport::SummaryLines(const std::vector<CRecord>& records) const
{
    std::vector<std::string> lines;
    lines.push_back("Summary: " + std::to_string(Count(Kind::Sent)) + " sent, " + std::to_string(Count(Kind::Failed)) +
                    " failed, " + std::to_string(Count(Kind::Skipped)) + " skipped, " +
                    std::to_string(LeftCount(records)) + " left");
    for (const Kind kind : {Kind::Failed, Kind::Skipped}) {
        for (const Entry& entry : m_entries) {
            if (entry.kind != kind)
                continue;
            lines.push_back(std::string(kind == Kind::Failed ? "  failed: " : "  skipped: ") + "record " +
                            std::to_string(entry.recordIndex + 1) + " (" + entry.address + "): " + entry.reason);
        }
    }
    return lines;
}

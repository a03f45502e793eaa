/*
 * Carries the events of a send loop to a text stream, a run report and, when they are set, a run
 * log and a marks journal. GetNextActiveRecord moves the record list's cursor; BeginAttempt,
 * AttemptFailed, MarkCurrentRecord and ReportRecordOutcome then act on the record under it. A sent
 * mark waits in m_pendingSent until the next mark, record or attempt, or the end of the host, so
 * that it can share a journal entry. The first failed journal write clears m_journalOk for good,
 * and from then on BeginAttempt refuses to start an attempt.
 */
#include "clisendhost.h"

#include <ctime>

#include "run/sendtexts.h"

namespace {

constexpr std::size_t kHeldLinesLimit = 16 * 1024;

}  // namespace

CCliSendHost::CCliSendHost(CRecordList& records, CMarkJournal* journal, FailureAnswer afterFailure, std::FILE* out)
    : m_records(records), m_journal(journal), m_afterFailure(afterFailure), m_out(out)
{
}

CCliSendHost::~CCliSendHost()
{
    // The mark goes first because a failing journal write prints a line of its own; the second
    // call then writes statuses that are still held.
    FlushPendingMark();
    FlushStatusLines();
}

void CCliSendHost::HoldStatusLines(std::chrono::milliseconds maxDelay)
{
    m_holdDelay = maxDelay;
}

void CCliSendHost::FlushStatusLines()
{
    if (m_heldLines.empty())
        return;
    std::fwrite(m_heldLines.data(), 1, m_heldLines.size(), m_out);
    std::fflush(m_out);
    m_heldLines.clear();
}

void CCliSendHost::WriteLine(const std::string& text)
{
    FlushStatusLines();
    // One fwrite of the whole line: on unbuffered stderr that is a single write(2), so a line
    // never reaches the terminal in pieces and costs one system call per status.
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
}

void CCliSendHost::ShowSendStatus(const std::string& text)
{
    if (!m_holdDelay) {
        WriteLine(text);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_heldLines.empty())
        m_heldSince = now;
    m_heldLines.append(text).push_back('\n');
    // No timer runs here, so held lines wait for the next status or other output. With a delay of
    // 200 ms, statuses at 0 and 150 ms are held, and one at 230 ms sends out all three.
    if (m_heldLines.size() >= kHeldLinesLimit || now - m_heldSince >= *m_holdDelay)
        FlushStatusLines();
}

std::optional<std::string> CCliSendHost::GetNextActiveRecord(bool reset)
{
    FlushPendingMark();
    std::optional<std::string> text = m_records.GetNextActiveRecord(reset);
    // Each pass drops one record: a held-back one is reported as skipped, a left-out one is passed
    // over silently, and one in both sets counts as held back. The caller's reset is handed on
    // only once, before the loop.
    while (text) {
        const auto index = static_cast<std::size_t>(m_records.Cursor());
        if (m_heldBack.count(index) > 0)
            Skip(index);
        else if (m_leftOut.count(index) == 0)
            break;
        text = m_records.GetNextActiveRecord(false);
    }
    return text;
}

void CCliSendHost::Skip(std::size_t index)
{
    // ReportHeldBackLeft walks the whole of m_heldBack, including records the cursor already
    // reached; the failed insert keeps those from being reported twice.
    if (!m_skipped.insert(index).second)
        return;
    const HeldBackRecord& held = m_heldBack.at(index);
    m_report.AddSkipped(index, held.address, held.reason);
    // The write stands left of && so that it still happens after an earlier one failed, while
    // m_logOk stays false once it was.
    if (m_log)
        m_logOk = m_log->Write(std::time(nullptr), index + 1, held.address, "skipped", 0, held.reason) && m_logOk;
}

void CCliSendHost::ReportHeldBackLeft()
{
    for (const auto& entry : m_heldBack)
        Skip(entry.first);
}

void CCliSendHost::ReportRecordOutcome(const RecordOutcome& outcome)
{
    if (m_records.Cursor() < 0)
        return;
    const auto index = static_cast<std::size_t>(m_records.Cursor());
    m_report.Add(index, outcome);
    if (!m_log)
        return;
    // A sent record with a positive code logs just the number, such as 250; any other outcome logs
    // the last reply in full.
    const std::string reply = outcome.kind == RecordOutcome::Kind::Sent && outcome.replyCode > 0
                                  ? std::to_string(outcome.replyCode)
                                  : outcome.lastReply;
    m_logOk = m_log->Write(std::time(nullptr), index + 1, outcome.address, RunLogOutcomeWord(outcome.kind),
                           outcome.attempts, reply) &&
              m_logOk;
}

void CCliSendHost::JournalFailed()
{
    // The flag is tested before it is cleared, so the reason is printed once however many writes
    // fail.
    if (m_journalOk && m_journal)
        WriteLine(m_journal->LastError() + ": no further mark can be kept, so the run stops");
    m_journalOk = false;
}

bool CCliSendHost::BeginAttempt()
{
    FlushPendingMark();
    if (!m_journalOk)
        return false;
    const std::ptrdiff_t cursor = m_records.Cursor();
    // With no record under the cursor there is nothing to journal, and the attempt may go ahead.
    if (cursor < 0 || static_cast<std::size_t>(cursor) >= m_records.GetCount())
        return true;
    const auto index = static_cast<std::size_t>(cursor);
    if (m_journal && !m_journal->AppendAttemptStart(index, m_records.GetRecord(index).text)) {
        JournalFailed();
        return false;
    }
    m_openAttempts.insert(index);
    return true;
}

bool CCliSendHost::AttemptFailed()
{
    const std::ptrdiff_t cursor = m_records.Cursor();
    // The erase is also the test: an attempt that never began, or was already closed, writes no
    // failure entry.
    if (cursor < 0 || m_openAttempts.erase(static_cast<std::size_t>(cursor)) == 0)
        return m_journalOk;
    const auto index = static_cast<std::size_t>(cursor);
    if (m_journal && !m_journal->AppendAttemptFailed(index, m_records.GetRecord(index).text)) {
        JournalFailed();
        return false;
    }
    return true;
}

void CCliSendHost::MarkCurrentRecord(RecordMark mark, int value)
{
    const std::optional<std::size_t> index = m_records.MarkCurrentRecord(mark, value);
    if (!index)
        return;
    m_recordsChanged = true;
    if (mark == RecordMark::Sent && value != 0) {
        FlushPendingMark();
        m_pendingSent = index;
        m_openAttempts.erase(*index);
        return;
    }
    // A mark on the same record shares the waiting sent mark's entry. For another record the
    // waiting one is written first, which keeps the journal in the order of the marks.
    const bool joinsPending = m_pendingSent && *m_pendingSent == *index;
    if (!joinsPending)
        FlushPendingMark();
    // Only marks that a fold can replay are journalled: setting sent, deactivating.
    const bool deactivated = mark == RecordMark::Active && value != 0;
    if (m_journal && (joinsPending || deactivated) &&
        !m_journal->Append(*index, m_records.GetRecord(*index).text, joinsPending, deactivated))
        JournalFailed();
    m_pendingSent.reset();
}

void CCliSendHost::FlushPendingMark()
{
    if (!m_pendingSent)
        return;
    const std::size_t index = *m_pendingSent;
    // Cleared before the write, so a failed entry is not tried again by a later flush, the
    // destructor's included.
    m_pendingSent.reset();
    if (m_journal && index < m_records.GetCount() && !m_journal->Append(index, m_records.GetRecord(index).text, true, false))
        JournalFailed();
}

FailureAnswer CCliSendHost::AskAfterFailure(const std::string& address)
{
    WriteLine(FormatSendExceptionMessage(address) + (m_afterFailure == FailureAnswer::Stop ? " Stopping." : " Continuing."));
    return m_afterFailure;
}

void CCliSendHost::ShowMessage(const std::string& text)
{
    WriteLine(text);
}

void CCliSendHost::ShowAttemptError(const std::string& reason)
{
    if (!reason.empty())
        WriteLine(reason);
}

void CCliSendHost::ShowTransportNotice(const std::string& text)
{
    std::string line = text;
    for (char& c : line) {
        if (c == '\n')
            c = ' ';
    }
    WriteLine(line);
}

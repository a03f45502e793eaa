#include "clisendhost.h"

#include "run/sendtexts.h"

CCliSendHost::CCliSendHost(CRecordList& records, CMarkJournal* journal, FailureAnswer afterFailure, std::FILE* out)
    : m_records(records), m_journal(journal), m_afterFailure(afterFailure), m_out(out)
{
}

CCliSendHost::~CCliSendHost()
{
    FlushPendingMark();
}

void CCliSendHost::WriteLine(const std::string& text)
{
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
    WriteLine(text);
}

std::optional<std::string> CCliSendHost::GetNextActiveRecord(bool reset)
{
    FlushPendingMark();
    std::optional<std::string> record = m_records.GetNextActiveRecord(reset);
    while (record && m_leftOut.count(static_cast<std::size_t>(m_records.Cursor())) != 0)
        record = m_records.GetNextActiveRecord(false);
    return record;
}

void CCliSendHost::JournalFailed()
{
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
    if (cursor < 0 || static_cast<std::size_t>(cursor) >= m_records.GetCount())
        return true;
    const auto index = static_cast<std::size_t>(cursor);
    if (m_journal && !m_journal->AppendAttemptStart(index, m_records.GetRecord(index).text)) {
        JournalFailed();
        return false;
    }
    m_openAttempt = index;
    return true;
}

bool CCliSendHost::AttemptFailed()
{
    if (!m_openAttempt)
        return m_journalOk;
    const std::size_t index = *m_openAttempt;
    m_openAttempt.reset();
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
        m_openAttempt.reset();
        return;
    }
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

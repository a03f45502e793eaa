/*
 * Remembers open answers, refusals included, for the first paths asked about; once the map is
 * full, new paths go to the wrapped source every time.
 */
#include "check/snapshotfilesource.h"

bool CSnapshotFileSource::ReadFile(const std::string& path, std::string& bytes)
{
    return m_files.ReadFile(path, bytes);
}

bool CSnapshotFileSource::CanOpen(const std::string& path)
{
    if (const auto known = m_canOpen.find(path); known != m_canOpen.end())
        return known->second;
    const bool canOpen = m_files.CanOpen(path);
    if (m_canOpen.size() < kKeptAnswers)
        m_canOpen.emplace(path, canOpen);
    return canOpen;
}

/*
 * Answers reads and open checks from one map that SetFile fills, so nothing touches the disk.
 */
#include "template/memoryfilesource.h"

#include <utility>

void CMemoryFileSource::SetFile(const std::string& path, std::string bytes)
{
    m_files[path] = std::move(bytes);
}

void CMemoryFileSource::Clear()
{
    m_files.clear();
}

bool CMemoryFileSource::ReadFile(const std::string& path, std::string& bytes)
{
    const auto it = m_files.find(path);
    // A path that was not set leaves the caller's `bytes` as they were.
    if (it == m_files.end())
        return false;
    bytes = it->second;
    return true;
}

bool CMemoryFileSource::CanOpen(const std::string& path)
{
    // Only the key counts, so an empty file can be opened.
    return m_files.count(path) != 0;
}

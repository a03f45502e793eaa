/*
 * Holds a short list of absolute paths in memory and mirrors it to numbered settings keys. Add and
 * Remove write the list back at once, so ReadList has to run first or they overwrite the stored
 * entries with what memory holds.
 */
#include "app/recentfilelist.h"

#include <QFile>
#include <QFileInfo>
#include <string>

#include "settings/settingsaccess.h"

namespace {

std::string KeyOf(int index)
{
    // "File%d", counted from 1.
    return "File" + std::to_string(index + 1);
}

}  // namespace

void CRecentFileList::ReadList()
{
    m_files.clear();
    for (int i = 0; i < kSize; ++i) {
        const std::string stored = ReadString(settings::kRecentFileSection, KeyOf(i), "");
        const QString path = QFile::decodeName(stored.c_str());
        if (!path.isEmpty() && !m_files.contains(path))
            m_files.append(path);
    }
}

bool CRecentFileList::WriteList() const
{
    bool written = true;
    for (int i = 0; i < kSize; ++i) {
        const QByteArray path = i < m_files.size() ? QFile::encodeName(m_files.at(i)) : QByteArray();
        // WriteString stands before && so that one failed key does not keep the later keys from
        // being written.
        written = WriteString(settings::kRecentFileSection, KeyOf(i), path.toStdString()) && written;
    }
    return written;
}

void CRecentFileList::Add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing first turns a repeat into a move: A, B, C plus C gives C, A, B.
    m_files.removeAll(absolute);
    m_files.prepend(absolute);
    while (m_files.size() > kSize)
        m_files.removeLast();
    // The list is a convenience: a settings file that cannot be written costs only the list.
    (void)WriteList();
}

void CRecentFileList::Remove(const QString& path)
{
    if (m_files.removeAll(QFileInfo(path).absoluteFilePath()) > 0)
        (void)WriteList();
}

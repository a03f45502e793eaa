#pragma once

#include <QString>
#include <QStringList>

// The four most recently used documents, newest first, kept in the settings as
// "Recent File List" / "File1".."File4". Paths are stored as absolute paths in the file
// system's encoding; a key left empty holds no entry.
class CRecentFileList {
public:
    static constexpr int kSize = 4;

    // Replaces the entries with those of the settings (empty keys skipped, duplicates dropped).
    void ReadList();
    // Writes all four keys; unused ones are written empty. False when the settings file
    // cannot be written.
    [[nodiscard]] bool WriteList() const;

    // Puts `path` (made absolute) first, removing an older entry of it and the oldest
    // entry past four, then writes the list.
    void Add(const QString& path);
    // Drops `path` (a document that could not be opened again), then writes the list.
    void Remove(const QString& path);

    const QStringList& Files() const { return m_files; }

private:
    QStringList m_files;
};

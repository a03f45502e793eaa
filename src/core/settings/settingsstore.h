#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "settings/initext.h"

// One INI-style settings file, accessed key by key. Every call is complete in itself: a read
// opens and reads the file; a write reads it, changes the one line and replaces the file
// atomically (temporary file + rename), so a write that fails leaves the file as it was.
// Safe to use from several threads (a process-wide mutex) and from several processes: each
// read-modify-write holds an exclusive flock on the sidecar file "<path>.lock", so processes
// writing different keys do not lose each other's key.
class CSettingsStore {
public:
    explicit CSettingsStore(std::string path) : m_path(std::move(path)) {}

    // The store at DefaultSettingsPath(), looked up again at each call.
    static CSettingsStore Default();

    const std::string& Path() const { return m_path; }

    // The key's integer value: the leading signed decimal number of the stored text (blanks
    // before it are skipped, the rest ignored; out-of-range values are clamped to int). Returns
    // `defaultValue` when the file, the section or the key is missing or the text holds no number.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    // The key's text, or `defaultValue` when the file, the section or the key is missing.
    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // Write the key ("Key=Value", names as given; integers as signed decimal text). The folder
    // of the file is created when missing. Return false when the value cannot be written (the
    // folder or file is not writable, or the names or value are refused by CIniText::Set);
    // `*error` (when given) then says why and the file is unchanged.
    [[nodiscard]] bool WriteInt(std::string_view section, std::string_view key, int value,
                                std::string* error = nullptr) const;
    [[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                                   std::string* error = nullptr) const;

    // One locked read-modify-write: `change` gets the current text (empty for a missing file)
    // and returns false to abandon the write (Update then returns false without touching the
    // file). `newFileMode` as for WriteFileAtomically.
    [[nodiscard]] bool Update(const std::function<bool(CIniText&)>& change, std::string* error = nullptr,
                              int newFileMode = -1) const;

    // The file's current text; an empty text when it is missing or unreadable.
    CIniText Snapshot() const;

private:
    std::string m_path;
};

// $QUILLERY_SETTINGS_FILE when set and not empty; else "$XDG_CONFIG_HOME/Quillery/Quillery.ini"
// when XDG_CONFIG_HOME is an absolute path; else "<home>/.config/Quillery/Quillery.ini".
std::string DefaultSettingsPath();

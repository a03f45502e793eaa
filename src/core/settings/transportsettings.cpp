#include "settings/transportsettings.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/settingsstore.h"
#include "text/utf8.h"

namespace {

constexpr const char* kDefaultMachinePath = "/etc/quillery/transport.ini";
// The machine-wide file is read by every user.
constexpr int kMachineFileMode = 0644;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Whether this user may replace the file: the file, when it exists, and its nearest existing
// folder must be writable (missing folders below that one are created on writing).
bool MayWrite(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && access(path.c_str(), W_OK) != 0) return false;
    std::string folder = FolderOf(path);
    while (stat(folder.c_str(), &info) != 0) {
        const std::string parent = FolderOf(folder);
        if (parent == folder) return false;
        folder = parent;
    }
    return S_ISDIR(info.st_mode) && access(folder.c_str(), W_OK | X_OK) == 0;
}

bool HoldsKey(const std::string& path) { return CSettingsStore(path).Snapshot().HasSection(kTransportKeyPath); }

bool ReadValue(const CIniText& text, const char* name, std::string& out) {
    std::optional<std::string> value = text.Get(kTransportKeyPath, name);
    // Characters, not bytes: a sender whose display name is Greek or Chinese is no longer.
    if (!value || CountCharacters(*value) > kTransportValueMaxLength) return false;
    out = std::move(*value);
    return true;
}

bool WriteBoth(const std::string& path, const std::string& server, const std::string& sender, int newFileMode) {
    return CSettingsStore(path).Update(
        [&](CIniText& text) {
            return text.Set(kTransportKeyPath, kTransportServerValue, server) &&
                   text.Set(kTransportKeyPath, kTransportSenderValue, sender);
        },
        nullptr, newFileMode);
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

std::string MachineTransportPath() {
    if (const char* path = std::getenv("QUILLERY_TRANSPORT_FILE"); path && *path) return path;
    return kDefaultMachinePath;
}

std::string UserTransportPath() {
    if (const char* path = std::getenv("QUILLERY_TRANSPORT_USER_FILE"); path && *path) return path;
    // Next to the settings file, so that a test or a user who moves the settings moves this too.
    return FolderOf(DefaultSettingsPath()) + "/transport.ini";
}

int LoadTransportSettings(std::string& server, std::string& sender) {
    const std::string machine = MachineTransportPath();
    const std::string user = UserTransportPath();
    const std::string& source = (user != machine && HoldsKey(user)) ? user : machine;

    const CIniText text = CSettingsStore(source).Snapshot();
    if (!text.HasSection(kTransportKeyPath)) return kTransportLoadFailed;
    if (!ReadValue(text, kTransportServerValue, server)) return kTransportLoadFailed;
    if (!ReadValue(text, kTransportSenderValue, sender)) return kTransportLoadFailed;
    return kTransportOk;
}

int SaveTransportSettings(const std::string& server, const std::string& sender) {
    // A line break would add or change other lines of the file.
    if (HasLineBreak(server) || HasLineBreak(sender)) return kTransportValueNotWritten;

    const std::string machine = MachineTransportPath();
    const std::string user = UserTransportPath();
    if (MayWrite(machine)) {
        if (!WriteBoth(machine, server, sender, kMachineFileMode)) return kTransportValueNotWritten;
        // Load prefers the user's copy, so an existing copy must not keep older values.
        if (user != machine && HoldsKey(user) && !WriteBoth(user, server, sender, -1))
            return kTransportValueNotWritten;
        return kTransportOk;
    }
    if (user == machine || !MayWrite(user)) return kTransportKeyNotWritable;
    if (!WriteBoth(user, server, sender, -1)) return kTransportValueNotWritten;
    return kTransportOk;
}

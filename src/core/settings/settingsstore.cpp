#include "settings/settingsstore.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "fileio/wholefile.h"

namespace {

// One lock for the whole process: flock alone would not order two threads that open the
// sidecar file separately within the same read-modify-write window of a single process.
std::mutex& ProcessMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr auto kLockWait = std::chrono::seconds(10);

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool MakeFolders(const std::string& path, std::string* error) {
    std::size_t slash = 0;
    while ((slash = path.find('/', slash + 1)) != std::string::npos) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            SetError(error, folder + ": " + std::strerror(errno));
            return false;
        }
    }
    return true;
}

// The sidecar lock file is opened read-only when it exists and created otherwise, never
// followed through a symbolic link and never removed, so every process locks the same inode.
int OpenLockFile(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            fchmod(fd, 0644);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

class CFileLock {
public:
    explicit CFileLock(const std::string& path) : m_fd(OpenLockFile(path)) {
        if (m_fd < 0) {
            m_errno = errno;
            return;
        }
        // A timed wait so a stuck holder cannot hang the caller.
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                m_errno = errno == EINTR ? ETIMEDOUT : errno;
                close(m_fd);
                m_fd = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CFileLock() {
        if (m_fd >= 0) close(m_fd);  // closing releases the flock
    }
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    int Errno() const { return m_errno; }

private:
    int m_fd;
    int m_errno = 0;
};

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // The reentrant form: the store is used from the send worker as well.
    passwd entry {};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

}  // namespace

CSettingsStore CSettingsStore::Default() { return CSettingsStore(DefaultSettingsPath()); }

CIniText CSettingsStore::Snapshot() const {
    // Writers replace the file by rename, so a plain read always sees one whole version.
    std::string bytes;
    if (!ReadRegularFile(m_path, bytes)) return CIniText();
    return CIniText(bytes);
}

int CSettingsStore::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    const std::optional<std::string> text = Snapshot().Get(section, key);
    if (!text) return defaultValue;
    const char* begin = text->data();
    const char* end = begin + text->size();
    // A quoted value keeps its blanks; a number reads past them as an unquoted one does.
    while (begin != end && (*begin == ' ' || *begin == '\t')) ++begin;
    if (begin != end && *begin == '+') ++begin;
    long long value = 0;
    const auto [next, error] = std::from_chars(begin, end, value);
    if (next == begin) return defaultValue;
    if (error == std::errc::result_out_of_range) return (begin != end && *begin == '-') ? INT_MIN : INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

std::string CSettingsStore::GetString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
    std::optional<std::string> text = Snapshot().Get(section, key);
    return text ? std::move(*text) : std::string(defaultValue);
}

bool CSettingsStore::WriteInt(std::string_view section, std::string_view key, int value, std::string* error) const {
    return WriteString(section, key, std::to_string(value), error);
}

bool CSettingsStore::WriteString(std::string_view section, std::string_view key, std::string_view value,
                                 std::string* error) const {
    // A run writes back every setting it reads: a key that already holds the value costs one
    // plain read, not the lock, the folders and a second read.
    const CIniText current = Snapshot();
    if (!current.Text().empty()) {
        CIniText changed = current;
        if (changed.Set(section, key, value) && changed.Text() == current.Text()) return true;
    }
    bool refused = false;
    const bool written = Update(
        [&](CIniText& text) {
            refused = !text.Set(section, key, value);
            return !refused;
        },
        error);
    if (refused) SetError(error, m_path + ": the name or value cannot be stored in the settings file");
    return written;
}

bool CSettingsStore::Update(const std::function<bool(CIniText&)>& change, std::string* error,
                            int newFileMode) const {
    std::lock_guard<std::mutex> guard(ProcessMutex());
    if (!MakeFolders(m_path, error)) return false;
    CFileLock lock(m_path + ".lock");
    if (!lock.Held()) {
        SetError(error, m_path + ".lock: " + std::strerror(lock.Errno()));
        return false;
    }

    std::string bytes;
    struct stat info {};
    if (stat(m_path.c_str(), &info) == 0 || errno != ENOENT) {
        // A file that exists but cannot be read must not be replaced by one holding only the
        // new key.
        if (!ReadRegularFile(m_path, bytes, error)) return false;
    }
    CIniText text(bytes);
    if (!change(text)) return false;
    // A run writes back every setting it reads; one already stored as it is costs no rewrite
    // (and no sync) of the file.
    if (!bytes.empty() && text.Text() == bytes) return true;
    return WriteFileAtomically(m_path, text.Text(), error, newFileMode);
}

std::string DefaultSettingsPath() {
    if (const char* path = std::getenv("QUILLERY_SETTINGS_FILE"); path && *path) return path;
    // XDG: a relative XDG_CONFIG_HOME is invalid and ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/Quillery/Quillery.ini";
    return HomeFolder() + "/.config/Quillery/Quillery.ini";
}

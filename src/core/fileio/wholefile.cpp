#include "fileio/wholefile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(std::string* error, const std::string& path, int errorNumber) {
    if (error) *error = path + ": " + std::strerror(errorNumber);
}

void SetMessage(std::string* error, const std::string& path, const char* reason) {
    if (error) *error = path + ": " + reason;
}

constexpr const char* kNotRegular = "not a regular file";

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Replacing a symbolic link by rename would turn it into a plain file; write through to its
// target instead, as an editor would.
std::string ResolveTarget(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

bool WriteAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Named temporaries are "<name>.tmp<pid>-<counter>" beside the file they replace. One whose
// writer no longer runs can never be renamed into place: it is garbage. The folder is read once
// per target and process: what a killed writer left is there before this process first writes,
// and a large folder is not read again at every save.
void RemoveStaleTemporaries(const std::string& target) {
    static std::mutex guard;
    static std::set<std::string> cleared;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (!cleared.insert(target).second) return;
    }
    const std::string prefix = NameOf(target) + ".tmp";
    DIR* folder = opendir(FolderOf(target).c_str());
    if (!folder) return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() ||
            rest.find_first_not_of("0123456789-") != std::string::npos || rest.find('-', dash + 1) != std::string::npos)
            continue;
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        if (pid <= 0 || pid == self) continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlinkat(dirfd(folder), name.c_str(), 0);
    }
    closedir(folder);
}

std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Reads `fd` to its end onto `contents`. Returns 0, or the errno that stopped it (EFBIG once
// more than maxBytes would be held).
int ReadToEnd(int fd, std::string& contents, std::size_t maxBytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        if (got == 0) return 0;
        // The file may grow while it is read; the bound holds all the same.
        if (contents.size() + static_cast<std::size_t>(got) > maxBytes) return EFBIG;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string* error, std::size_t maxBytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetError(error, path, errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int reason = errno;
        const bool statFailed = info.st_mode == 0;
        close(fd);
        if (statFailed) SetError(error, path, reason);
        else SetMessage(error, path, kNotRegular);
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        close(fd);
        SetError(error, path, EFBIG);
        return false;
    }
    std::string contents;
    contents.reserve(static_cast<std::size_t>(info.st_size));
    const int reason = ReadToEnd(fd, contents, maxBytes);
    close(fd);
    if (reason != 0) {
        SetError(error, path, reason);
        return false;
    }
    bytes = std::move(contents);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, path, errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(fd);
        SetError(error, path, reason);
        return false;
    }
    std::string contents;
    if (S_ISREG(info.st_mode) && info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
    const int reason = ReadToEnd(fd, contents, contents.max_size());
    close(fd);
    if (reason != 0) {
        SetError(error, path, reason);
        return false;
    }
    bytes = std::move(contents);
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error,
                         int newFileMode) {
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);

    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        SetError(error, path, EISDIR);
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        SetMessage(error, path, kNotRegular);
        return false;
    }

    // An unnamed file in the target's folder first: it vanishes with a writer that is killed.
    // The open lets the umask apply to a new file, as for any file the user creates (mkstemp
    // would force 0600).
    // A writer killed between linkat and rename (or on a file system without unnamed files)
    // leaves a named temporary; the next write of the file clears it.
    RemoveStaleTemporaries(target);
    const auto writeContents = [&](int fd) {
        if (!WriteAll(fd, bytes)) return errno;
        if (exists) {
            if (fchmod(fd, existing.st_mode & 07777) != 0) return errno;
        } else if (newFileMode >= 0) {
            if (fchmod(fd, static_cast<mode_t>(newFileMode)) != 0) return errno;
        }
        return fsync(fd) != 0 ? errno : 0;
    };
    std::string temporary;
    int reason = 0;
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        reason = writeContents(fd);
        if (reason == 0) {
            // rename cannot take an unnamed file; it gets a name only for the instant before.
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            int linkReason = EEXIST;
            for (int attempt = 0; attempt < 100 && linkReason == EEXIST; ++attempt) {
                temporary = TemporaryName(target);
                linkReason = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
            }
            if (linkReason != 0) {
                // No /proc, say: the bytes go through a named temporary instead.
                temporary.clear();
                close(fd);
                fd = -1;
            }
        }
    }
    if (fd < 0 && reason == 0) {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temporary = TemporaryName(target);
            fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            SetError(error, path, errno);
            return false;
        }
        reason = writeContents(fd);
    }
    if (close(fd) != 0 && reason == 0) reason = errno;
    if (reason == 0 && rename(temporary.c_str(), target.c_str()) != 0) reason = errno;
    if (reason != 0) {
        if (!temporary.empty()) unlink(temporary.c_str());
        SetError(error, path, reason);
        return false;
    }

    // The rename itself is durable only once the folder is flushed; a failure here does not
    // undo a completed replacement, so it is not reported.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

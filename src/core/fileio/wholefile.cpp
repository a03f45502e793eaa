#include "fileio/wholefile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(std::string* error, const std::string& path, int errorNumber) {
    if (error) *error = path + ": " + std::strerror(errorNumber);
}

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

}  // namespace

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
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int reason = errno;
            close(fd);
            SetError(error, path, reason);
            return false;
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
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

    // O_EXCL on a fresh name rather than mkstemp: mkstemp forces mode 0600, while the open below
    // lets the umask apply to a new file, as for any file the user creates.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        SetError(error, path, errno);
        return false;
    }

    int reason = 0;
    if (!WriteAll(fd, bytes)) reason = errno;
    if (reason == 0) {
        if (exists) {
            if (fchmod(fd, existing.st_mode & 07777) != 0) reason = errno;
        } else if (newFileMode >= 0) {
            if (fchmod(fd, static_cast<mode_t>(newFileMode)) != 0) reason = errno;
        }
    }
    if (reason == 0 && fsync(fd) != 0) reason = errno;
    if (close(fd) != 0 && reason == 0) reason = errno;
    if (reason == 0 && rename(temporary.c_str(), target.c_str()) != 0) reason = errno;
    if (reason != 0) {
        unlink(temporary.c_str());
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

#include "template/diskfilesource.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a regular file for reading, or returns -1. O_NONBLOCK keeps a FIFO named in a
// template from stalling the send; the regular-file check then refuses it, and a device such
// as /dev/zero that would never end.
int OpenRegularFile(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return -1;
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool CDiskFileSource::ReadFile(const std::string& path, std::string& bytes)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    bytes.clear();
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    // Read to the end rather than trusting the size: the file may grow or shrink meanwhile.
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

bool CDiskFileSource::CanOpen(const std::string& path)
{
    // Asked once per mail for every attachment, so it answers from the file's metadata without
    // opening it: the same regular-file rule, and read permission for the effective user, as an
    // open would apply. A FIFO is then never opened at all.
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

CDiskFileSource& CDiskFileSource::Default()
{
    static CDiskFileSource instance;
    return instance;
}

// The bare writer that bench_send.py measures quillery-cli --dry-run against: the same files
// (DIR/00001.eml, 00002.eml, ...) written from a mail held in memory, one open, write and close
// each, with nothing prepared, composed or reported. Each file is created in the folder opened
// once, as quillery-cli does.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DIR COUNT MAILFILE\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    std::ifstream in(argv[3], std::ios::binary);
    const std::string mail = in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
                                : std::string();
    if (mail.empty() || count <= 0) {
        std::fprintf(stderr, "cannot read %s or bad count\n", argv[3]);
        return 2;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        std::perror(folder.c_str());
        return 1;
    }
    std::string path;
    for (long i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05ld.eml", i);
        path = folder + "/" + name;
        const int fd = ::openat(folderFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        std::size_t done = 0;
        while (done < mail.size()) {
            const ssize_t n = ::write(fd, mail.data() + done, mail.size() - done);
            if (n <= 0) {
                std::perror(path.c_str());
                return 1;
            }
            done += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}

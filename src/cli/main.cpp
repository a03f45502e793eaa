#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: quillery-cli [--help] [--version]\n"
    "\n"
    "Runs Quillery mailings without the desktop program.\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("quillery-cli 1.0\n", stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

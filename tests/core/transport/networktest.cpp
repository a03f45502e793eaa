/*
 * Finds out whether ::1 is usable by binding a TCP socket to it; the port stays 0, so the kernel
 * picks a free one and a busy port cannot spoil the answer.
 */
#include "networktest.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool networktest::HasIpv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

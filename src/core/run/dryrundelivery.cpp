#include "run/dryrundelivery.h"

#include "text/decimal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

CDryRunDelivery::CDryRunDelivery(std::string folder, std::string sender, MailFormat format,
                                 std::function<std::time_t()> clock)
    : m_folder(std::move(folder)), m_sender(std::move(sender)), m_format(format), m_clock(std::move(clock))
{
}

CDryRunDelivery::~CDryRunDelivery()
{
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

int CDryRunDelivery::OpenInFolder(const std::string& name)
{
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    // The folder is looked up once, not again for every file.
    if (m_folderFd < 0)
        m_folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd >= 0)
        return ::openat(m_folderFd, name.c_str(), kFlags, 0644);
    return ::open((m_folder + "/" + name).c_str(), kFlags, 0644);
}

bool CDryRunDelivery::Deliver(const PreparedMail& mail, CTransportHost* host, std::string* error)
{
    if (const std::string missing = MissingAttachmentError(mail); !missing.empty()) {
        if (error)
            *error = missing;
        return false;
    }
    const std::time_t now = m_clock ? m_clock() : std::time(nullptr);
    // The body is written from the mail itself, not from a copy of it inside the composed text.
    ComposedPieces pieces = ComposeInFormatPieces(m_format, m_composer, m_standardText, m_sender, mail.address,
                                                  mail.subject, mail.body, mail.attachments, now, host, false,
                                                  &mail.extras);
    std::string& name = m_name;
    name.clear();
    AppendDecimal(name, static_cast<long long>(m_count + 1), 5, '0');
    name += ".eml";
    if (beforeData && !beforeData()) {
        if (error)
            *error = "the attempt could not be recorded";
        return false;
    }

    // A plain write, not an atomic replacement with a sync: a dry run's files are a preview,
    // and a sync per mail would cost more than composing it.
    const int fd = OpenInFolder(name);
    bool written = fd >= 0;
    std::vector<std::string_view>& parts = pieces.pieces;
    std::size_t first = 0;  // the first part not yet written whole
    while (written) {
        while (first < parts.size() && parts[first].empty())
            ++first;
        if (first == parts.size())
            break;
        // A mail has a few pieces (two per attachment); IOV_MAX is far above a batch.
        iovec vector[64];
        int count = 0;
        for (std::size_t i = first; i < parts.size() && count < 64; ++i)
            vector[count++] = {const_cast<char*>(parts[i].data()), parts[i].size()};
        ssize_t n = ::writev(fd, vector, count);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        for (std::size_t i = first; written && i < parts.size() && n > 0; ++i) {
            const std::size_t taken = std::min(static_cast<std::size_t>(n), parts[i].size());
            parts[i].remove_prefix(taken);
            n -= static_cast<ssize_t>(taken);
        }
    }
    const int savedErrno = errno;
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    if (!written) {
        if (error)
            *error = m_folder + "/" + name + ": " + std::strerror(savedErrno);
        return false;
    }
    ++m_count;
    return true;
}

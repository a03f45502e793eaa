/*
 * Stands in for a mail transport by writing each composed mail to a numbered file in a folder.
 * Deliver composes the mail, asks the beforeData hook for leave, then writes the file. m_count
 * grows only after success, so a failed mail's number goes to the next one.
 */
#include "dryrundelivery.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

CDryRunDelivery::CDryRunDelivery(std::string folder, std::string sender, std::function<std::time_t()> clock)
    : m_folder(std::move(folder)), m_sender(std::move(sender)), m_clock(std::move(clock))
{
}

bool CDryRunDelivery::Deliver(const PreparedMail& mail, CTransportHost* host, std::string* error)
{
    const std::time_t now = m_clock ? m_clock() : std::time(nullptr);
    const std::string& message =
        m_composer.Compose(m_sender, mail.address, mail.subject, mail.body, mail.attachments, now, host);
    char name[32];
    // With m_count at 0 this gives "/00001.eml"; from 100000 on the name simply grows a digit.
    std::snprintf(name, sizeof name, "/%05lu.eml", m_count + 1);
    const std::string path = m_folder + name;
    // Asked before the file is opened, so a refused attempt leaves no file behind.
    if (beforeData && !beforeData()) {
        if (error)
            *error = "the attempt could not be recorded";
        return false;
    }

    // A plain write, not an atomic replacement with a sync: a dry run's files are a preview,
    // and a sync per mail would cost more than composing it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    // A write may take only part of the data, so the loop goes on from what is done and repeats a
    // call that a signal interrupted.
    for (std::size_t done = 0; written && done < message.size();) {
        const ssize_t n = ::write(fd, message.data() + done, message.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    const int savedErrno = errno;
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    if (!written) {
        if (error)
            *error = path + ": " + std::strerror(savedErrno);
        return false;
    }
    ++m_count;
    return true;
}

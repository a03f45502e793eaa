#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "run/maildelivery.h"
#include "transport/mailcomposer.h"
#include "transport/mailform.h"

// A dry run's delivery: composes each mail as SendMail would and writes it to
// <folder>/00001.eml, 00002.eml, ... (numbered per delivered mail, five digits or more),
// replacing a file of that name. Counts as delivered when the file was written; a mail with
// missing attachments fails with MissingAttachmentError, as CSmtpDelivery does, and writes nothing.
class CDryRunDelivery : public CMailDelivery {
public:
    // `folder` must exist. `clock` (may be empty: the current time) gives the Date line's moment.
    CDryRunDelivery(std::string folder, std::string sender, MailFormat format = MailFormat::Classic,
                    std::function<std::time_t()> clock = {});

    ~CDryRunDelivery() override;
    CDryRunDelivery(const CDryRunDelivery&) = delete;
    CDryRunDelivery& operator=(const CDryRunDelivery&) = delete;

    [[nodiscard]] bool Deliver(const PreparedMail& mail, CTransportHost* host, std::string* error) override;

private:
    // Creates (or empties) the file `name` in the folder for writing; -1 with errno on failure.
    int OpenInFolder(const std::string& name);

    std::string m_folder;
    std::string m_sender;
    MailFormat m_format;
    std::function<std::time_t()> m_clock;
    std::string m_standardText;
    CMailComposer m_composer;  // reuses its buffers and the encoded attachments across mails
    unsigned long m_count = 0;
    std::string m_name;  // of the file being written, its buffer kept
    int m_folderFd = -1;  // the folder, once opened
};

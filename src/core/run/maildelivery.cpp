#include "run/maildelivery.h"

#include "settings/transportsettings.h"
#include "transport/smtpsession.h"

CSmtpDelivery::CSmtpDelivery(CTransportConfig config, bool reloadTransportSettings)
    : m_config(std::move(config)), m_reloadTransportSettings(reloadTransportSettings)
{
}

bool CSmtpDelivery::Deliver(const PreparedMail& mail, CTransportHost* host, std::string* error)
{
    // A mail that should carry a record's own file is not sent without it.
    if (const std::string missing = MissingAttachmentError(mail); !missing.empty()) {
        if (error)
            *error = missing;
        return false;
    }
    if (m_reloadTransportSettings)
        (void)LoadTransportSettings(m_config.server, m_config.sender);
    m_config.beforeData = beforeData;
    if (m_config.mailsPerConnection > 1) {
        if (!m_connection) m_connection = std::make_unique<CSmtpConnection>(m_config.timeout, m_config.abortRequested);
        // A next mail that will fail before any connection is not announced.
        SmtpEnvelope next;
        const bool announce = nextMail && MissingAttachmentError(*nextMail).empty() &&
                              MailEnvelope(m_config.sender, nextMail->address, &nextMail->extras, next);
        return SendMail(m_composer, *m_connection, m_config, mail.address, mail.subject, mail.body, mail.attachments,
                        host, error, &m_lastReplyCode, &mail.extras, announce ? &next : nullptr);
    }
    return SendMail(m_composer, m_config, mail.address, mail.subject, mail.body, mail.attachments, host, error,
                    &m_lastReplyCode, &mail.extras);
}

void CSmtpDelivery::Pause()
{
    if (m_connection)
        m_connection->Close();
}

CSmtpDelivery::~CSmtpDelivery() = default;

/*
 * Delivers prepared mails through SendMail, keeping the composer, settings and last reply code
 * between calls.
 */
#include "run/maildelivery.h"

#include "settings/transportsettings.h"

CSmtpDelivery::CSmtpDelivery(CTransportConfig config, bool reloadTransportSettings)
    : m_config(std::move(config)), m_reloadTransportSettings(reloadTransportSettings)
{
}

bool CSmtpDelivery::Deliver(const PreparedMail& mail, CTransportHost* host, std::string* error)
{
    if (m_reloadTransportSettings)
        (void)LoadTransportSettings(m_config.server, m_config.sender);
    // Passed on at each delivery, so a callback set or changed after construction still reaches
    // SendMail.
    m_config.beforeData = beforeData;
    return SendMail(m_composer, m_config, mail.address, mail.subject, mail.body, mail.attachments, host, error,
                    &m_lastReplyCode);
}

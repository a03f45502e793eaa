#pragma once

#include <functional>
#include <string>

#include "run/mailpreparer.h"
#include "transport/mailcomposer.h"
#include "transport/sendmail.h"

class CTransportHost;

// Where the send loop hands a prepared mail: SMTP for a real run, files for a dry run, a fake in
// tests. Called on the worker's thread.
class CMailDelivery {
public:
    virtual ~CMailDelivery() = default;

    // True when the mail was delivered. `host` (may be null) shows attachment notices; `*error`
    // (when given) says why on false. Calls beforeData (when set) once the mail is about to go
    // out (for SMTP: right before DATA) and delivers nothing when it returns false.
    [[nodiscard]] virtual bool Deliver(const PreparedMail& mail, CTransportHost* host, std::string* error) = 0;

    // The code of the server's last reply in the last Deliver, 0 when there was none (no server,
    // a network failure). After a false a 5xx means the mail is refused for good.
    [[nodiscard]] virtual int LastReplyCode() const { return 0; }
    // Set by the send loop, which journals there that an attempt may reach the recipient.
    std::function<bool()> beforeData;
};

// SendMail over one fresh connection per mail. With `reloadTransportSettings` the server and
// the sender are loaded from the transport store before each mail (a failed load keeps the
// values held so far), so a change saved during the run applies from the next mail on;
// otherwise the config's values are used throughout.
class CSmtpDelivery : public CMailDelivery {
public:
    CSmtpDelivery(CTransportConfig config, bool reloadTransportSettings);

    [[nodiscard]] bool Deliver(const PreparedMail& mail, CTransportHost* host, std::string* error) override;
    [[nodiscard]] int LastReplyCode() const override { return m_lastReplyCode; }

private:
    CTransportConfig m_config;
    bool m_reloadTransportSettings;
    CMailComposer m_composer;  // its buffers serve every mail of the run
    int m_lastReplyCode = 0;
};

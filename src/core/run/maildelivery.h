#pragma once

#include <functional>
#include <memory>
#include <string>

#include "run/mailpreparer.h"
#include "transport/mailcomposer.h"
#include "transport/sendmail.h"
#include "transport/smtpconnection.h"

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
    // The run is about to wait (a pause after a failure, a long pace between mails): a session
    // kept open ends now rather than idle on the server. The next Deliver opens a fresh one.
    virtual void Pause() {}
    // The run is over (finished, stopped or aborted): whatever is open is closed.
    virtual void Finish() { Pause(); }
    // Set by the send loop, which journals there that an attempt may reach the recipient.
    std::function<bool()> beforeData;

    // True when this delivery can use nextMail: the loop then takes each record one ahead.
    [[nodiscard]] virtual bool SendsAhead() const { return false; }
    // Set by the send loop before each Deliver: the mail this delivery gets next, null when
    // none is known. Nothing of it may reach a recipient before its own Deliver.
    const PreparedMail* nextMail = nullptr;
};

// SendMail over one fresh connection per mail, or with config.mailsPerConnection above 1 over
// a session kept open for that many mails (CSmtpConnection), closed on Pause and Finish. A mail
// with missing attachments fails at once with MissingAttachmentError as its reason, before any
// connection. With `reloadTransportSettings` the server and
// the sender are loaded from the transport store before each mail (a failed load keeps the
// values held so far), so a change saved during the run applies from the next mail on;
// otherwise the config's values are used throughout.
class CSmtpDelivery : public CMailDelivery {
public:
    CSmtpDelivery(CTransportConfig config, bool reloadTransportSettings);

    [[nodiscard]] bool Deliver(const PreparedMail& mail, CTransportHost* host, std::string* error) override;
    [[nodiscard]] int LastReplyCode() const override { return m_lastReplyCode; }
    void Pause() override;
    // A kept session sends the next mail's envelope with the end of this one's data.
    [[nodiscard]] bool SendsAhead() const override { return m_config.mailsPerConnection > 1; }
    ~CSmtpDelivery() override;

private:
    CTransportConfig m_config;
    bool m_reloadTransportSettings;
    CMailComposer m_composer;  // its buffers serve every mail of the run
    int m_lastReplyCode = 0;
    std::unique_ptr<CSmtpConnection> m_connection;  // made at the first mail of a reusing run
};

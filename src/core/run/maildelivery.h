#pragma once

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
    // (when given) says why on false.
    [[nodiscard]] virtual bool Deliver(const PreparedMail& mail, CTransportHost* host, std::string* error) = 0;
};

// SendMail over one fresh connection per mail. A mail with missing attachments fails at once with
// MissingAttachmentError as its reason, before any connection. With `reloadTransportSettings` the server and
// the sender are loaded from the transport store before each mail (a failed load keeps the
// values held so far), so a change saved during the run applies from the next mail on;
// otherwise the config's values are used throughout.
class CSmtpDelivery : public CMailDelivery {
public:
    CSmtpDelivery(CTransportConfig config, bool reloadTransportSettings);

    [[nodiscard]] bool Deliver(const PreparedMail& mail, CTransportHost* host, std::string* error) override;

private:
    CTransportConfig m_config;
    bool m_reloadTransportSettings;
    CMailComposer m_composer;  // its buffers serve every mail of the run
};

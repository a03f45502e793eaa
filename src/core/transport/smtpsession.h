#pragma once

#include "transport/mailsocket.h"
#include "transport/smtpaccount.h"
#include "transport/smtpdata.h"

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The addresses of a recipient list, split at runs of space, comma, LF, TAB and CR. A list that
// starts with a separator yields an empty first address; an empty list yields none.
[[nodiscard]] std::vector<std::string> SplitRecipients(const std::string& recipients);

// The addresses of one mail's MAIL FROM and RCPT TO commands (recipients as SplitRecipients reads
// them).
struct SmtpEnvelope {
    std::string sender;
    std::string recipients;
};

// One SMTP client dialogue over a socket (RFC 5321): connect, greeting, HELO, MAIL, one RCPT per
// address, DATA, the data stream, QUIT, close. Blocking and sequential; the object holds no state
// between calls besides the socket it was given, which it does not own, the account, and (for a
// session kept open with Open and Transact) whether it is open and the server's extensions.
//
// With an account that asks for security or a login (see CSmtpAccount) the opening is EHLO,
// STARTTLS (or TLS from the start) and EHLO again, then AUTH, and a mail larger than the
// server's SIZE is refused before MAIL. A password goes out only inside TLS. The greeting name
// is the local host name when it holds a dot, else the address literal of the local end.
class CSmtpSession {
public:
    // replyTimeout bounds the wait for each whole reply.
    CSmtpSession(CMailSocket& socket, std::chrono::milliseconds replyTimeout);

    // The account of the following calls; the default is the classic dialogue.
    void SetAccount(CSmtpAccount account) { m_account = std::move(account); }

    // Called after each step of the opening with the step's name ("EHLO", "STARTTLS", "AUTH")
    // and the server's answer (ReplyText form, or a reason); never with a secret.
    using StepObserver = std::function<void(const std::string& step, const std::string& answer)>;

    // The opening of a delivery and QUIT, as "Test connection" runs it: connect, greeting,
    // EHLO, STARTTLS and EHLO again when asked, AUTH when a user is set, QUIT. True when every
    // step succeeded; on false *error says which failed. observer may be empty.
    [[nodiscard]] bool CheckServer(const std::string& server, const StepObserver& observer,
                                   std::string* error = nullptr);

    // Delivers one mail. server is the "SMTP server" setting (see ParseServerSetting; without a
    // port the "smtp" service is tried, then port 25 when the service is unknown); data is the
    // output of ToSmtpData. Returns true exactly when the server answered 250 to the data; the
    // connection is closed in every case. On false, *error (when given) says which step failed.
    [[nodiscard]] bool Deliver(const std::string& server, const std::string& sender,
                               const std::string& recipients, const std::string& data,
                               std::string* error = nullptr);

    // As Deliver, but message is the composed mail itself: its DATA stream (ForEachSmtpDataPiece,
    // given cleanLines) goes into the socket's buffered writes piece by piece, with no second copy
    // of the mail.
    [[nodiscard]] bool DeliverMessage(const std::string& server, const std::string& sender,
                                      const std::string& recipients, std::string_view message,
                                      std::string* error = nullptr, std::span<const TextRange> cleanLines = {});
    // As above for a mail given as consecutive pieces (see ForEachSmtpDataPiece for pieces and
    // cleanLines); they stay unchanged until the call returns. SIZE counts the joined text.
    [[nodiscard]] bool DeliverMessage(const std::string& server, const std::string& sender,
                                      const std::string& recipients, std::span<const std::string_view> pieces,
                                      std::string* error = nullptr, std::span<const TextRange> cleanLines = {});

    // A session kept open over several mails (see CSmtpConnection). Open connects and greets;
    // without an account it says EHLO (HELO when the server refuses EHLO with a 5xx), so the
    // server can announce PIPELINING; with one it runs the opening of Deliver. Where PIPELINING
    // is announced, Transact sends its commands in one write (Deliver never does). False: the
    // connection is closed and *error says why.
    [[nodiscard]] bool Open(const std::string& server, std::string* error = nullptr);
    // One mail on the open session, MAIL to the end of the data, as Deliver sends it; with
    // resetFirst RSET goes before (in the same write as MAIL where pipelining). True exactly
    // when the server answered 250 to the data; the session then stays open. On false QUIT is
    // sent and the connection closed; ResetRefused then tells whether RSET already failed, so
    // nothing of this mail was taken.
    //
    // next (may be null) is the envelope of the mail that follows on this session. Where
    // pipelining, RSET and its MAIL, RCPT and DATA go out in the same write as this mail's end of
    // data (RFC 2920 3.1 lets the data open a group), so the next mail waits for one round trip,
    // not two. Their replies stay unread until the next Transact, which must then be for exactly
    // that envelope (see AwaitsOtherMail); any other call closes the session without QUIT, so the
    // server, maybe waiting for data, drops the unfinished mail (RFC 5321 4.1.1.10).
    [[nodiscard]] bool Transact(const std::string& sender, const std::string& recipients, std::string_view message,
                                std::string* error = nullptr, std::span<const TextRange> cleanLines = {},
                                bool resetFirst = false, const SmtpEnvelope* next = nullptr);
    // As above for a mail given as consecutive pieces, as DeliverMessage takes them.
    [[nodiscard]] bool Transact(const std::string& sender, const std::string& recipients,
                                std::span<const std::string_view> pieces, std::string* error = nullptr,
                                std::span<const TextRange> cleanLines = {}, bool resetFirst = false,
                                const SmtpEnvelope* next = nullptr);
    [[nodiscard]] bool ResetRefused() const { return m_resetRefused; }
    // True when an envelope sent ahead with the last end of data waits for another mail than
    // this one; the next Transact must then not be for this mail.
    [[nodiscard]] bool AwaitsOtherMail(const std::string& sender, const std::string& recipients) const {
        return m_ahead && (m_ahead->sender != sender || m_ahead->recipients != recipients);
    }
    // RSET on the open session; false (no 250, a dropped connection) closes it.
    [[nodiscard]] bool Reset(std::string* error = nullptr);
    // QUIT and close, when open.
    void Quit();
    [[nodiscard]] bool IsOpen() const { return m_open; }

    // Called right before DATA; false ends the dialogue there as a failure (see
    // CTransportConfig::beforeData). Empty: nothing is called.
    void SetBeforeData(std::function<bool()> beforeData) { m_beforeData = std::move(beforeData); }

    // Reads one reply, continuation lines ("250-...") included, and returns the code of its last
    // line; std::nullopt when the socket failed first or the reply has too many lines. Lines may
    // be of any length; only their first four bytes are kept.
    [[nodiscard]] std::optional<int> ReadReply();

    // The status of the last failed socket operation, Ok when none failed.
    [[nodiscard]] SocketStatus LastSocketStatus() const { return m_lastStatus; }

    // The code of the last reply read in the last Deliver (0 when none was read): after a
    // refusal the refusing code, so a caller can tell a permanent (5xx) from a temporary one.
    [[nodiscard]] int LastReplyCode() const { return m_lastReplyCode; }
    // The text of the last reply read: its lines joined by blanks, control bytes removed, at
    // most about 300 bytes (longer ones end in "..."). Empty when none was read.
    [[nodiscard]] std::string ReplyText() const;

    // The extensions of the last EHLO reply.
    [[nodiscard]] const CSmtpExtensions& Extensions() const { return m_extensions; }

private:
    bool Command(const std::string& line, int expected, const char* step, std::string* error);
    bool ExpectReply(int expected, const char* step, std::string* error);
    // "STEP failed: the server answered CODE, expected EXPECTED: "TEXT"", or without a reply
    // (code empty) "STEP failed: " and why none came.
    std::string FailureText(const char* step, std::optional<int> code, int expected) const;
    bool Connect(const std::string& server, std::string* error);
    bool FailureExit();
    // QUIT and close; without QUIT after an envelope sent ahead (see Drop).
    void End();
    // Closes without QUIT: with an envelope sent ahead the server may be reading data, where
    // QUIT would be taken as the mail's text.
    void Drop();
    // The dialogue around the data; writeData sends the DATA stream and returns the first failure.
    bool Dialogue(const std::string& server, const std::string& sender, const std::string& recipients,
                  std::size_t messageSize, const std::function<SocketStatus()>& writeData, std::string* error);
    // Connect, greeting and HELO or the extended opening. On false the connection is closed.
    bool Opening(const std::string& server, bool preferEhlo, std::string* error);
    // MAIL to the end of the data on the open connection; on false QUIT is sent and it is closed.
    bool Transaction(const std::string& sender, const std::string& recipients, std::size_t messageSize,
                     const std::function<SocketStatus()>& writeData, std::string* error, bool resetFirst = false,
                     const SmtpEnvelope* next = nullptr);
    // [RSET,] MAIL, every RCPT and DATA in one write, their replies read after (RFC 2920).
    bool PipelinedEnvelope(const std::string& sender, const std::string& recipients, bool resetFirst,
                           std::string* error);
    // The replies to a pipelined group of addressCount recipients, in order: RSET (with
    // resetFirst), MAIL, each RCPT, DATA.
    bool EnvelopeReplies(std::size_t addressCount, bool resetFirst, std::string* error);
    std::function<SocketStatus()> MessageWriter(std::span<const std::string_view> pieces,
                                                std::span<const TextRange> cleanLines);
    bool GreetingName(std::string* name, std::string* error);
    // The opening with EHLO, TLS and AUTH. On false the connection is closed already.
    bool OpenExtended(const std::string& name, std::string* error);
    bool Ehlo(const std::string& name, std::string* error);
    bool StartTls(const char* step, std::string* error);
    bool Authenticate(std::string* error);
    void Report(const std::string& step, const std::string& answer) const;

    std::string m_host;  // the host of the last Connect, as the certificate must name it
    std::vector<std::string> m_replyLines;
    CSmtpAccount m_account;
    CSmtpExtensions m_extensions;
    const StepObserver* m_observer = nullptr;
    CMailSocket& m_socket;
    std::chrono::milliseconds m_replyTimeout;
    SocketStatus m_lastStatus = SocketStatus::Ok;
    int m_lastReplyCode = 0;
    bool m_open = false;  // between a successful Open and the close
    bool m_resetRefused = false;
    bool m_mayPipeline = false;  // only a session kept open (Open) pipelines
    std::optional<SmtpEnvelope> m_ahead;  // sent with the last end of data, its replies unread
    std::function<bool()> m_beforeData;
};

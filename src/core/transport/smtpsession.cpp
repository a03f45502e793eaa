#include "transport/smtpsession.h"

#include "transport/serveraddress.h"
#include "transport/smtpdata.h"

namespace {

constexpr const char* kSeparators = " ,\n\t\r";

// A reply is a handful of lines; a server that keeps sending continuation lines is not a server
// this program can talk to, and must not keep the run waiting.
constexpr int kMaxReplyLines = 1000;
// What is kept of a reply's text for EHLO and for error messages: enough for any real reply,
// bounded against a server that sends megabytes.
constexpr std::size_t kMaxKeptLineLength = 512;
constexpr std::size_t kMaxKeptLines = 64;
constexpr std::size_t kMaxReplyTextLength = 300;

// The number at the start of a reply line: blanks skipped, an optional sign, then digits up to
// the first other byte; 0 when there are none.
int ParseReplyCode(const char* line, std::size_t length) {
    std::size_t i = 0;
    while (i < length && (line[i] == ' ' || line[i] == '\t')) ++i;
    bool negative = false;
    if (i < length && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    int code = 0;
    for (; i < length && line[i] >= '0' && line[i] <= '9'; ++i) code = code * 10 + (line[i] - '0');
    return negative ? -code : code;
}

std::size_t JoinedSize(std::span<const std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    return size;
}

// True when `part` lies within one of `pieces`.
bool InsideAny(std::span<const std::string_view> pieces, std::string_view part) {
    const std::less_equal<const char*> notAfter;
    for (const std::string_view piece : pieces) {
        if (notAfter(piece.data(), part.data()) && notAfter(part.data() + part.size(), piece.data() + piece.size()))
            return true;
    }
    return false;
}

// [RSET,] MAIL, one RCPT per address and DATA, as one pipelined group.
std::string EnvelopeGroup(const std::string& sender, const std::vector<std::string>& addresses, bool resetFirst) {
    std::string group = resetFirst ? "RSET\r\n" : "";
    group += "MAIL From:<" + sender + ">\r\n";
    for (const std::string& address : addresses) group += "RCPT To: <" + address + ">\r\n";
    group += "DATA\r\n";
    return group;
}

bool SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

std::vector<std::string> SplitRecipients(const std::string& recipients) {
    std::vector<std::string> addresses;
    if (recipients.empty()) return addresses;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = recipients.find_first_of(kSeparators, start);
        addresses.push_back(recipients.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = recipients.find_first_not_of(kSeparators, end);
        if (start == std::string::npos) break;
    }
    return addresses;
}

CSmtpSession::CSmtpSession(CMailSocket& socket, std::chrono::milliseconds replyTimeout)
    : m_socket(socket), m_replyTimeout(replyTimeout) {}

std::optional<int> CSmtpSession::ReadReply() {
    // One deadline for the whole reply: a server that trickles bytes cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + m_replyTimeout;
    m_replyLines.clear();
    for (int lineCount = 0; lineCount < kMaxReplyLines; ++lineCount) {
        char kept[4];
        std::size_t keptCount = 0;
        std::string* text = nullptr;
        if (m_replyLines.size() < kMaxKeptLines) text = &m_replyLines.emplace_back();
        for (;;) {
            char c = 0;
            const SocketStatus status = m_socket.GetChar(&c, deadline);
            if (status != SocketStatus::Ok) {
                m_lastStatus = status;
                return std::nullopt;
            }
            if (keptCount < sizeof kept) kept[keptCount++] = c;
            if (c == '\n') break;
            if (text && c != '\r' && text->size() < kMaxKeptLineLength) text->push_back(c);
        }
        // RFC 5321 4.2.1: "250-" announces another line; the code that counts is the last line's.
        if (keptCount == sizeof kept && kept[3] == '-') continue;
        m_lastReplyCode = ParseReplyCode(kept, keptCount);
        return m_lastReplyCode;
    }
    return std::nullopt;
}

bool CSmtpSession::ExpectReply(int expected, const char* step, std::string* error) {
    const std::optional<int> code = ReadReply();
    if (!code || *code != expected) return SetError(error, FailureText(step, code, expected));
    return true;
}

std::string CSmtpSession::FailureText(const char* step, std::optional<int> code, int expected) const {
    if (code)
        return std::string(step) + " failed: the server answered " + std::to_string(*code) + ", expected " +
               std::to_string(expected) + ": \"" + ReplyText() + "\"";
    const std::string reason = m_lastStatus == SocketStatus::TlsFailed ? m_socket.TlsReason()
                               : m_lastStatus != SocketStatus::Ok  ? DescribeSocketStatus(m_lastStatus)
                                                                   : "the reply has too many lines";
    return std::string(step) + " failed: " + reason;
}

std::string CSmtpSession::ReplyText() const {
    // The server's words reach status lines and prompts: no control byte may reorder or hide
    // what is shown there.
    std::string text;
    for (const std::string& line : m_replyLines) {
        if (!text.empty()) text.push_back(' ');
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte != 0x7f) text.push_back(c);
        }
        if (text.size() > kMaxReplyTextLength) {
            text.resize(kMaxReplyTextLength);
            text += "...";
            break;
        }
    }
    return text;
}

bool CSmtpSession::Command(const std::string& line, int expected, const char* step, std::string* error) {
    // A failed write is not judged by itself: the reply that follows is then missing or wrong.
    const SocketStatus status = m_socket.PutData(line);
    if (status != SocketStatus::Ok) m_lastStatus = status;
    return ExpectReply(expected, step, error);
}

bool CSmtpSession::Connect(const std::string& server, std::string* error) {
    CServerAddress address;
    if (!ParseServerSetting(server, &address, error)) return false;
    m_host = address.host;
    SocketStatus status;
    if (!address.port.empty()) {
        status = m_socket.Connect(address.host, address.port);
    } else {
        status = m_socket.Connect(address.host, "smtp");
        if (status == SocketStatus::ServiceNotFound) status = m_socket.Connect(address.host, "25");
    }
    if (status == SocketStatus::Ok) return true;
    m_lastStatus = status;
    return SetError(error, "cannot connect to " + address.host + ": " + DescribeSocketStatus(status));
}

bool CSmtpSession::FailureExit() {
    End();
    return false;
}

void CSmtpSession::End() {
    if (!m_ahead) (void)m_socket.PutData("QUIT\r\n");
    Drop();
}

void CSmtpSession::Drop() {
    m_socket.Close();
    m_open = false;
    m_ahead.reset();
}

bool CSmtpSession::Deliver(const std::string& server, const std::string& sender, const std::string& recipients,
                           const std::string& data, std::string* error) {
    return Dialogue(server, sender, recipients, data.size(), [&] { return m_socket.PutDataBufferedView(data); },
                    error);
}

bool CSmtpSession::DeliverMessage(const std::string& server, const std::string& sender,
                                  const std::string& recipients, std::string_view message, std::string* error,
                                  std::span<const TextRange> cleanLines) {
    const std::string_view pieces[] = {message};
    return DeliverMessage(server, sender, recipients, std::span<const std::string_view>(pieces), error, cleanLines);
}

bool CSmtpSession::DeliverMessage(const std::string& server, const std::string& sender,
                                  const std::string& recipients, std::span<const std::string_view> pieces,
                                  std::string* error, std::span<const TextRange> cleanLines) {
    return Dialogue(server, sender, recipients, JoinedSize(pieces), MessageWriter(pieces, cleanLines), error);
}

std::function<SocketStatus()> CSmtpSession::MessageWriter(std::span<const std::string_view> pieces,
                                                          std::span<const TextRange> cleanLines) {
    return [this, pieces, cleanLines] {
        SocketStatus status = SocketStatus::Ok;
        (void)ForEachSmtpDataPiece(pieces, [&](std::string_view piece) {
            // Pieces inside the mail stay valid for the whole dialogue; the others are reused by
            // the stream once handed on, so they must be copied.
            status = InsideAny(pieces, piece) ? m_socket.PutDataBufferedView(piece) : m_socket.PutDataBuffered(piece);
            return status == SocketStatus::Ok;
        }, cleanLines);
        return status;
    };
}

bool CSmtpSession::GreetingName(std::string* name, std::string* error) {
    const SocketStatus named = m_socket.GetHostName(name);
    if (named != SocketStatus::Ok) {
        m_lastStatus = named;
        return SetError(error, std::string("cannot tell the local host name: ") + DescribeSocketStatus(named));
    }
    // RFC 5321 4.1.4: the greeting names the client by its fully qualified domain name or, when
    // it has none, by an address literal. A bare name such as "vm" is refused by servers that
    // check it, so the local end's address stands in.
    std::string literal;
    if (name->find('.') == std::string::npos && m_socket.GetLocalAddressLiteral(&literal) == SocketStatus::Ok)
        *name = literal;
    return true;
}

bool CSmtpSession::Dialogue(const std::string& server, const std::string& sender, const std::string& recipients,
                            std::size_t messageSize, const std::function<SocketStatus()>& writeData,
                            std::string* error) {
    m_lastStatus = SocketStatus::Ok;
    m_lastReplyCode = 0;
    // A line break in the sender would let the setting add commands of its own to the dialogue.
    if (sender.find_first_of("\r\n") != std::string::npos)
        return SetError(error, "the sender address contains a line break");
    if (!Opening(server, false, error)) return false;
    if (!Transaction(sender, recipients, messageSize, writeData, error)) return false;

    // The server has taken the mail: a QUIT that cannot be written changes nothing about that,
    // and reporting failure now would only make the run send it again.
    Quit();
    return true;
}

bool CSmtpSession::Opening(const std::string& server, bool preferEhlo, std::string* error) {
    m_open = false;
    m_ahead.reset();
    m_extensions = {};
    // A mail over its own connection keeps the lockstep dialogue it always had.
    m_mayPipeline = preferEhlo;
    if (!Connect(server, error)) return false;

    std::string hostName;
    if (!GreetingName(&hostName, error)) {
        m_socket.Close();
        return false;
    }

    if (m_account.UsesExtendedDialogue()) {
        if (!OpenExtended(hostName, error)) return false;
    } else if (!preferEhlo) {
        if (!ExpectReply(220, "greeting", error)) return FailureExit();
        if (!Command("HELO " + hostName + "\r\n", 250, "HELO", error)) return FailureExit();
    } else {
        if (!ExpectReply(220, "greeting", error)) return FailureExit();
        (void)m_socket.PutData("EHLO " + hostName + "\r\n");
        const std::optional<int> code = ReadReply();
        if (code && *code == 250) {
            m_extensions = ParseEhloReply(m_replyLines);
        } else if (code && *code >= 500 && *code <= 599) {
            // RFC 5321 4.1.4: a server that does not know EHLO still takes HELO.
            if (!Command("HELO " + hostName + "\r\n", 250, "HELO", error)) return FailureExit();
        } else {
            SetError(error, FailureText("EHLO", code, 250));
            return FailureExit();
        }
    }
    m_open = true;
    return true;
}

bool CSmtpSession::Transaction(const std::string& sender, const std::string& recipients, std::size_t messageSize,
                               const std::function<SocketStatus()>& writeData, std::string* error,
                               bool resetFirst, const SmtpEnvelope* next) {
    m_resetRefused = false;
    // RFC 1870 6: a mail the server has said it will not take is not offered at all.
    if (m_extensions.sizeLimit > 0 && messageSize > m_extensions.sizeLimit) {
        SetError(error, "SIZE failed: the mail has " + std::to_string(messageSize) + " bytes, more than the " +
                            std::to_string(m_extensions.sizeLimit) + " bytes the server accepts");
        return FailureExit();
    }
    const bool pipelining = m_extensions.pipelining && m_mayPipeline;
    if (m_ahead) {
        // The envelope went out with the last mail's end of data; only its replies are left.
        const std::size_t addressCount = SplitRecipients(m_ahead->recipients).size();
        if (!EnvelopeReplies(addressCount, true, error)) return FailureExit();
        m_ahead.reset();
        // Nothing of the mail is with the server until its data: the attempt is announced now.
        if (m_beforeData && !m_beforeData()) {
            SetError(error, "the attempt could not be recorded");
            Drop();
            return false;
        }
    } else if (pipelining) {
        if (!PipelinedEnvelope(sender, recipients, resetFirst, error)) return FailureExit();
    } else {
        if (resetFirst && !Command("RSET\r\n", 250, "RSET", error)) {
            m_resetRefused = true;
            return FailureExit();
        }
        if (!Command("MAIL From:<" + sender + ">\r\n", 250, "MAIL", error)) return FailureExit();
        for (const std::string& address : SplitRecipients(recipients)) {
            if (!Command("RCPT To: <" + address + ">\r\n", 250, "RCPT", error)) return FailureExit();
        }
        if (m_beforeData && !m_beforeData()) {
            SetError(error, "the attempt could not be recorded");
            return FailureExit();
        }
        if (!Command("DATA\r\n", 354, "DATA", error)) return FailureExit();
    }

    // A failed write stops the stream there; the server's answer (or its silence) then decides.
    SocketStatus status = writeData();
    if (status == SocketStatus::Ok && pipelining && next && next->sender.find_first_of("\r\n") == std::string::npos) {
        status = m_socket.PutDataBuffered(EnvelopeGroup(next->sender, SplitRecipients(next->recipients), true));
        if (status == SocketStatus::Ok) m_ahead = *next;
    }
    if (status == SocketStatus::Ok) status = m_socket.PutDataFlush();
    if (status != SocketStatus::Ok) m_lastStatus = status;
    if (!ExpectReply(250, "end of data", error)) return FailureExit();
    return true;
}

bool CSmtpSession::PipelinedEnvelope(const std::string& sender, const std::string& recipients, bool resetFirst,
                                     std::string* error) {
    const std::vector<std::string> addresses = SplitRecipients(recipients);
    // DATA leaves in the same write, so the attempt is announced before anything of it goes out.
    if (m_beforeData && !m_beforeData()) return SetError(error, "the attempt could not be recorded");
    const SocketStatus status = m_socket.PutData(EnvelopeGroup(sender, addresses, resetFirst));
    if (status != SocketStatus::Ok) m_lastStatus = status;
    return EnvelopeReplies(addresses.size(), resetFirst, error);
}

bool CSmtpSession::EnvelopeReplies(std::size_t addressCount, bool resetFirst, std::string* error) {
    // RFC 2920 3.1: the replies come in the order of the commands. After the first refusal the
    // connection is closed unread; a server that still said 354 gets no end of data, so it keeps
    // nothing.
    if (resetFirst && !ExpectReply(250, "RSET", error)) {
        m_resetRefused = true;
        return false;
    }
    if (!ExpectReply(250, "MAIL", error)) return false;
    for (std::size_t i = 0; i < addressCount; ++i) {
        if (!ExpectReply(250, "RCPT", error)) return false;
    }
    return ExpectReply(354, "DATA", error);
}

bool CSmtpSession::Open(const std::string& server, std::string* error) {
    m_lastStatus = SocketStatus::Ok;
    m_lastReplyCode = 0;
    return Opening(server, true, error);
}

bool CSmtpSession::Transact(const std::string& sender, const std::string& recipients, std::string_view message,
                            std::string* error, std::span<const TextRange> cleanLines, bool resetFirst,
                            const SmtpEnvelope* next) {
    const std::string_view pieces[] = {message};
    return Transact(sender, recipients, std::span<const std::string_view>(pieces), error, cleanLines, resetFirst,
                    next);
}

bool CSmtpSession::Transact(const std::string& sender, const std::string& recipients,
                            std::span<const std::string_view> pieces, std::string* error,
                            std::span<const TextRange> cleanLines, bool resetFirst, const SmtpEnvelope* next) {
    m_lastStatus = SocketStatus::Ok;
    m_lastReplyCode = 0;
    m_resetRefused = false;
    if (!m_open) return SetError(error, "the session is not open");
    if (sender.find_first_of("\r\n") != std::string::npos) {
        SetError(error, "the sender address contains a line break");
        return FailureExit();
    }
    if (AwaitsOtherMail(sender, recipients)) {
        Drop();
        return SetError(error, "the session expected another mail");
    }
    return Transaction(sender, recipients, JoinedSize(pieces), MessageWriter(pieces, cleanLines), error, resetFirst,
                       next);
}

bool CSmtpSession::Reset(std::string* error) {
    if (!m_open) return SetError(error, "the session is not open");
    if (m_ahead) {
        Drop();
        return SetError(error, "the session expected another mail");
    }
    if (!Command("RSET\r\n", 250, "RSET", error)) return FailureExit();
    return true;
}

void CSmtpSession::Quit() {
    if (m_open) End();
}

#include "transport/smtpsession.h"

#include "transport/serveraddress.h"
#include "transport/smtpdata.h"

namespace {

constexpr const char* kSeparators = " ,\n\t\r";

// A reply is a handful of lines; a server that keeps sending continuation lines is not a server
// this program can talk to, and must not keep the run waiting.
constexpr int kMaxReplyLines = 1000;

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
    for (int lineCount = 0; lineCount < kMaxReplyLines; ++lineCount) {
        char kept[4];
        std::size_t keptCount = 0;
        for (;;) {
            char c = 0;
            const SocketStatus status = m_socket.GetChar(&c, deadline);
            if (status != SocketStatus::Ok) {
                m_lastStatus = status;
                return std::nullopt;
            }
            if (keptCount < sizeof kept) kept[keptCount++] = c;
            if (c == '\n') break;
        }
        // RFC 5321 4.2.1: "250-" announces another line; the code that counts is the last line's.
        if (keptCount == sizeof kept && kept[3] == '-') continue;
        return ParseReplyCode(kept, keptCount);
    }
    return std::nullopt;
}

bool CSmtpSession::ExpectReply(int expected, const char* step, std::string* error) {
    const std::optional<int> code = ReadReply();
    if (!code) {
        const std::string reason = m_lastStatus != SocketStatus::Ok ? DescribeSocketStatus(m_lastStatus)
                                                                    : "the reply has too many lines";
        return SetError(error, std::string(step) + " failed: " + reason);
    }
    if (*code != expected)
        return SetError(error, std::string(step) + " failed: the server answered " + std::to_string(*code) +
                                   ", expected " + std::to_string(expected));
    return true;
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
    (void)m_socket.PutData("QUIT\r\n");
    m_socket.Close();
    return false;
}

bool CSmtpSession::Deliver(const std::string& server, const std::string& sender, const std::string& recipients,
                           const std::string& data, std::string* error) {
    return Dialogue(server, sender, recipients, [&] { return m_socket.PutDataBufferedView(data); }, error);
}

bool CSmtpSession::DeliverMessage(const std::string& server, const std::string& sender,
                                  const std::string& recipients, std::string_view message, std::string* error,
                                  std::span<const TextRange> cleanLines) {
    const auto writeData = [&] {
        SocketStatus status = SocketStatus::Ok;
        (void)ForEachSmtpDataPiece(message, [&](std::string_view piece) {
            // Pieces inside the message stay valid for the whole dialogue; the others are
            // reused by the stream once handed on, so they must be copied.
            const std::less_equal<const char*> notAfter;
            const bool inMessage = notAfter(message.data(), piece.data()) &&
                                   notAfter(piece.data() + piece.size(), message.data() + message.size());
            status = inMessage ? m_socket.PutDataBufferedView(piece) : m_socket.PutDataBuffered(piece);
            return status == SocketStatus::Ok;
        }, cleanLines);
        return status;
    };
    return Dialogue(server, sender, recipients, writeData, error);
}

bool CSmtpSession::Dialogue(const std::string& server, const std::string& sender, const std::string& recipients,
                            const std::function<SocketStatus()>& writeData, std::string* error) {
    m_lastStatus = SocketStatus::Ok;
    // A line break in the sender would let the setting add commands of its own to the dialogue.
    if (sender.find_first_of("\r\n") != std::string::npos)
        return SetError(error, "the sender address contains a line break");
    if (!Connect(server, error)) return false;

    std::string hostName;
    const SocketStatus named = m_socket.GetHostName(&hostName);
    if (named != SocketStatus::Ok) {
        m_lastStatus = named;
        m_socket.Close();
        return SetError(error, std::string("cannot tell the local host name: ") + DescribeSocketStatus(named));
    }

    if (!ExpectReply(220, "greeting", error)) return FailureExit();
    if (!Command("HELO " + hostName + "\r\n", 250, "HELO", error)) return FailureExit();
    if (!Command("MAIL From:<" + sender + ">\r\n", 250, "MAIL", error)) return FailureExit();
    for (const std::string& address : SplitRecipients(recipients)) {
        if (!Command("RCPT To: <" + address + ">\r\n", 250, "RCPT", error)) return FailureExit();
    }
    if (m_beforeData && !m_beforeData()) {
        SetError(error, "the attempt could not be recorded");
        return FailureExit();
    }
    if (!Command("DATA\r\n", 354, "DATA", error)) return FailureExit();

    // A failed write stops the stream there; the server's answer (or its silence) then decides.
    SocketStatus status = writeData();
    if (status == SocketStatus::Ok) status = m_socket.PutDataFlush();
    if (status != SocketStatus::Ok) m_lastStatus = status;
    if (!ExpectReply(250, "end of data", error)) return FailureExit();

    // The server has taken the mail: a QUIT that cannot be written changes nothing about that,
    // and reporting failure now would only make the run send it again.
    (void)m_socket.PutData("QUIT\r\n");
    m_socket.Close();
    return true;
}

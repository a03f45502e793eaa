// libFuzzer target for the transport. The first byte picks the part:
//  - the DATA transform: whatever the mail, the stream has CR LF line ends only, the end mark
//    only at its end, and the piece-wise form gives the same bytes;
//  - the SMTP dialogue: the rest of the input is all the server ever sends, so reply parsing
//    and every step must end (true or false) without reading past what was received.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "transport/mailsocket.h"
#include "transport/smtpdata.h"
#include "transport/smtpsession.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A peer whose replies are the fuzzer's bytes; writes are accepted and dropped.
class CFuzzSocket final : public CMailSocket {
public:
    explicit CFuzzSocket(std::string_view replies) : m_replies(replies) {}

    SocketStatus Connect(const std::string&, const std::string&) override { return SocketStatus::Ok; }
    SocketStatus GetChar(char* out, Deadline) override {
        if (m_position >= m_replies.size()) return SocketStatus::Closed;
        *out = m_replies[m_position++];
        return SocketStatus::Ok;
    }
    SocketStatus PutData(std::string_view) override { return SocketStatus::Ok; }
    SocketStatus PutDataBuffered(std::string_view) override { return SocketStatus::Ok; }
    SocketStatus PutDataFlush() override { return SocketStatus::Ok; }
    SocketStatus GetHostName(std::string* name) override {
        *name = "fuzz.example.org";
        return SocketStatus::Ok;
    }
    SocketStatus Close() override { return SocketStatus::Ok; }

private:
    std::string_view m_replies;
    std::size_t m_position = 0;
};

void FuzzSmtpData(std::string_view bytes) {
    const std::string message(bytes);
    const std::string data = ToSmtpData(message);
    Check(data.size() >= 5 && data.compare(data.size() - 5, 5, "\r\n.\r\n") == 0);
    Check(data.find("\r\n.\r\n") == data.size() - 5);
    Check(data.size() == 5 || data.compare(0, 3, ".\r\n") != 0);
    // Every CR and every LF is half of a CR LF: neither goes out bare.
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\n') Check(i > 0 && data[i - 1] == '\r');
        if (data[i] == '\r') Check(i + 1 < data.size() && data[i + 1] == '\n');
    }

    std::string joined;
    Check(ForEachSmtpDataPiece(message, [&joined](std::string_view piece) {
        Check(!piece.empty());
        joined.append(piece);
        return true;
    }));
    Check(joined == data);
}

void FuzzDialogue(std::string_view replies) {
    {
        CFuzzSocket socket(replies);
        CSmtpSession session(socket, std::chrono::milliseconds(1000));
        // Each reply takes at least one byte, so this ends within the input's length.
        for (std::size_t i = 0; i <= replies.size(); ++i) {
            const std::optional<int> code = session.ReadReply();
            if (!code) break;
        }
    }
    CFuzzSocket socket(replies);
    CSmtpSession session(socket, std::chrono::milliseconds(1000));
    std::string error;
    const bool delivered =
        session.DeliverMessage("mail.example.org", "me@example.org", "a@example.org, b@example.org", "S: x\r\n\r\nb", &error);
    Check(delivered == error.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if (bytes[0] & 1)
        FuzzDialogue(rest);
    else
        FuzzSmtpData(rest);
    return 0;
}

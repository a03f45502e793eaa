#include "transport/smtpdata.h"

#include <cstring>

namespace {

// Stretches shorter than this are copied into the scratch buffer rather than emitted on their
// own, so a mail full of short changed lines does not become thousands of tiny writes.
constexpr std::size_t kDirectPieceMin = 1024;
// The scratch buffer is handed on once it holds this much.
constexpr std::size_t kScratchLimit = 16 * 1024;

// Collects the output as views into the message where possible and as copied bytes elsewhere.
// Neighbouring views merge, so an unchanged mail leaves in one piece.
class CPieceWriter {
public:
    CPieceWriter(std::string_view message, const std::function<bool(std::string_view)>& emit)
        : m_message(message), m_emit(emit) {
        m_scratch.reserve(kScratchLimit + kDirectPieceMin);
    }

    bool Failed() const { return m_failed; }

    // Bytes [begin, end) of the message, unchanged.
    void Run(std::size_t begin, std::size_t end) {
        if (begin == end) return;
        if (m_runEnd == begin && m_runEnd > m_runBegin) {
            m_runEnd = end;
            return;
        }
        SettleRun();
        m_runBegin = begin;
        m_runEnd = end;
    }

    // Bytes that are not in the message at this place.
    void Bytes(std::string_view bytes) {
        SettleRun();
        m_scratch.append(bytes);
        if (m_scratch.size() >= kScratchLimit) FlushScratch();
    }

    void Byte(char c) {
        SettleRun();
        m_scratch.push_back(c);
        if (m_scratch.size() >= kScratchLimit) FlushScratch();
    }

    void Finish() {
        SettleRun();
        FlushScratch();
    }

private:
    void Emit(std::string_view piece) {
        if (!m_failed && !piece.empty() && !m_emit(piece)) m_failed = true;
    }

    void FlushScratch() {
        Emit(m_scratch);
        m_scratch.clear();
    }

    // A pending run goes out on its own when it is long, or joins the scratch bytes when short.
    void SettleRun() {
        if (m_runEnd == m_runBegin) return;
        const std::string_view run = m_message.substr(m_runBegin, m_runEnd - m_runBegin);
        m_runBegin = m_runEnd = 0;
        if (run.size() < kDirectPieceMin) {
            m_scratch.append(run);
            if (m_scratch.size() >= kScratchLimit) FlushScratch();
            return;
        }
        FlushScratch();
        Emit(run);
    }

    std::string_view m_message;
    const std::function<bool(std::string_view)>& m_emit;
    std::string m_scratch;
    std::size_t m_runBegin = 0;
    std::size_t m_runEnd = 0;
    bool m_failed = false;
};

bool IsLineByte(char c) { return c == '\r' || c == '\n'; }

// The byte-by-byte rules for [begin, end), which is one line with its LF or the unended last
// line. Every line starts as if after an LF: at the start of the text, after an LF, and after a
// dropped header CR CR LF alike.
void TransformLine(std::string_view message, std::size_t begin, std::size_t end, std::size_t headerEnd,
                   CPieceWriter& out) {
    const std::size_t length = message.size();
    char previous = '\n';
    std::size_t i = begin;
    while (i < end) {
        const char c = message[i];
        if (c == '\r') {
            if (headerEnd != std::string_view::npos && i < headerEnd && i + 2 < length && message[i + 1] == '\r' &&
                message[i + 2] == '\n') {
                i += 3;
                previous = '\n';
                continue;
            }
            if (previous != '\r') out.Byte('\r');
        } else if (c == '\n') {
            // RFC 5321 2.3.8: a bare LF is no line end on the wire; servers refuse it or never
            // see the end of data after it.
            if (previous != '\r') out.Byte('\r');
            out.Byte('\n');
        } else if (c == '.' && previous == '\n') {
            out.Bytes("..");  // RFC 5321 4.5.2: a line starting with a period gets one more
        } else {
            // Copy the stretch up to the next line byte in one go; only its first byte can follow an LF.
            std::size_t stop = i + 1;
            while (stop < end && !IsLineByte(message[stop])) ++stop;
            out.Run(i, stop);
            previous = message[stop - 1];
            i = stop;
            continue;
        }
        previous = c;
        ++i;
    }
}

}  // namespace

bool ForEachSmtpDataPiece(std::string_view message, const std::function<bool(std::string_view)>& emit) {
    const std::size_t length = message.size();
    const std::size_t headerEnd = message.find("\r\n\r\n");
    const char* data = message.data();
    CPieceWriter out(message, emit);

    // Nearly every line of a composed mail ends in a lone CR LF and holds no other CR; such a line
    // goes out as it is (a leading period doubled), found with two memchr calls instead of a
    // look at every byte. Only the other lines take the byte-by-byte rules.
    std::size_t start = 0;
    while (start < length && !out.Failed()) {
        const void* lf = std::memchr(data + start, '\n', length - start);
        if (!lf) {
            TransformLine(message, start, length, headerEnd, out);
            break;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
        if (end > start && data[end - 1] == '\r' && std::memchr(data + start, '\r', end - start) == data + end - 1) {
            if (data[start] == '.') out.Byte('.');  // RFC 5321 4.5.2
            out.Run(start, end + 1);
        } else {
            TransformLine(message, start, end + 1, headerEnd, out);
        }
        start = end + 1;
    }
    out.Bytes((length > 0 && message[length - 1] == '\n') ? ".\r\n" : "\r\n.\r\n");
    out.Finish();
    return !out.Failed();
}

std::string ToSmtpData(const std::string& message) {
    std::string out;
    out.reserve(message.size() + message.size() / 32 + 8);
    (void)ForEachSmtpDataPiece(message, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

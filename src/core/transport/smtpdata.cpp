#include "transport/smtpdata.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Finds the CRs and LFs of a text in increasing order. With SSE2 the line bytes of 64 bytes are
// found at once and kept as a mask, so each byte is read once however short the lines are,
// where a memchr for CR and another for LF would read every line twice.
class CLineByteFinder {
public:
    CLineByteFinder(const char* data, std::size_t length) : m_data(data), m_length(length) {}

    // The position of the first CR or LF at or after `from`, or the length when there is none.
    // `from` must not decrease from one call to the next.
    std::size_t Next(std::size_t from) {
#if defined(__SSE2__)
        for (;;) {
            if (from >= m_blockEnd) {
                if (m_length - from < kBlockSize) break;
                m_block = from;
                m_blockEnd = from + kBlockSize;
                m_mask = BlockMask(m_data + from);
            }
            const std::uint64_t mask = m_mask & (~std::uint64_t{0} << (from - m_block));
            if (mask != 0) return m_block + static_cast<std::size_t>(__builtin_ctzll(mask));
            from = m_blockEnd;
        }
#endif
        while (from < m_length && m_data[from] != '\r' && m_data[from] != '\n') ++from;
        return from;
    }

private:
#if defined(__SSE2__)
    static constexpr std::size_t kBlockSize = 64;

    // Bit i is set when p[i] is a CR or an LF.
    static std::uint64_t BlockMask(const char* p) {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        std::uint64_t mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            const unsigned bits = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
            mask |= static_cast<std::uint64_t>(bits) << (16 * part);
        }
        return mask;
    }

    std::size_t m_block = 0;
    std::size_t m_blockEnd = 0;
    std::uint64_t m_mask = 0;
#endif
    const char* m_data;
    std::size_t m_length;
};

// True when [p, p + length) holds no CR and no LF; length is at least 16. Every byte is looked
// at without an early exit, which for a line of base64 is cheaper than stopping at a hit.
bool HoldsNoLineByte(const char* p, std::size_t length) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i found = _mm_setzero_si128();
    const auto look = [&](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    };
    std::size_t offset = 0;
    for (; offset + 16 <= length; offset += 16) look(p + offset);
    if (offset < length) look(p + length - 16);  // overlaps bytes already seen, which is harmless
    return _mm_movemask_epi8(found) == 0;
#else
    for (std::size_t i = 0; i < length; ++i) {
        if (p[i] == '\r' || p[i] == '\n') return false;
    }
    return true;
#endif
}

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
            // A run of CRs counts as one; unless an LF ends it, it is a bare CR, which RFC 5321
            // 2.3.8 forbids as much as a bare LF (receivers that take it for a line end can be
            // smuggled a second mail): it goes out as a line end, so a "." after it is doubled.
            std::size_t next = i + 1;
            while (next < end && message[next] == '\r') ++next;
            if (next < end && message[next] == '\n') {
                if (previous != '\r') out.Byte('\r');
                previous = '\r';
            } else {
                out.Bytes("\r\n");
                previous = '\n';
            }
            i = next;
            continue;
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

bool ForEachSmtpDataPiece(std::string_view message, const std::function<bool(std::string_view)>& emit,
                          std::span<const TextRange> cleanLines) {
    const std::size_t length = message.size();
    const std::size_t headerEnd = message.find("\r\n\r\n");
    const char* data = message.data();
    CPieceWriter out(message, emit);

    // Nearly every line of a composed mail ends in a lone CR LF and holds no other CR or LF: its
    // first line byte is that CR, followed by the LF. Such a line goes out as it is (a leading
    // period doubled); only the other lines take the byte-by-byte rules.
    // Lines of base64 all have one length, so the next line is first tried at the length of the
    // last clean one: a single check of its bytes then replaces the search for its end.
    CLineByteFinder finder(data, length);
    std::size_t start = 0;
    std::size_t lastLine = 0;
    std::size_t nextClean = 0;
    while (start < length && !out.Failed()) {
        // Only a stretch that begins where a line begins is taken; its ends are checked, its
        // inside is as promised.
        while (nextClean < cleanLines.size() && cleanLines[nextClean].begin < start) ++nextClean;
        if (nextClean < cleanLines.size() && cleanLines[nextClean].begin == start) {
            const TextRange clean = cleanLines[nextClean++];
            if (clean.end > start + 1 && clean.end <= length && data[start] != '.' && data[clean.end - 2] == '\r' &&
                data[clean.end - 1] == '\n') {
                out.Run(start, clean.end);
                start = clean.end;
                continue;
            }
        }
        if (lastLine >= 18 && length - start >= lastLine && data[start] != '.' &&
            data[start + lastLine - 2] == '\r' && data[start + lastLine - 1] == '\n' &&
            HoldsNoLineByte(data + start, lastLine - 2)) {
            out.Run(start, start + lastLine);
            start += lastLine;
            continue;
        }
        const std::size_t hit = finder.Next(start);
        if (hit + 1 < length && data[hit] == '\r' && data[hit + 1] == '\n') {
            if (data[start] == '.') out.Byte('.');  // RFC 5321 4.5.2
            out.Run(start, hit + 2);
            lastLine = hit + 2 - start;
            start = hit + 2;
            continue;
        }
        const void* lf = hit < length ? std::memchr(data + hit, '\n', length - hit) : nullptr;
        const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1 : length;
        TransformLine(message, start, end, headerEnd, out);
        start = end;
    }
    // A final CR went out as a line end too.
    const bool endsLine = length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r');
    out.Bytes(endsLine ? ".\r\n" : "\r\n.\r\n");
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

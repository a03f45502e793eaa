#include "transport/smtpdata.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Stretches shorter than this are copied into the scratch buffer rather than emitted on their
// own, so a mail full of short changed lines does not become thousands of tiny writes.
constexpr std::size_t kDirectPieceMin = 1024;
// The scratch buffer is handed on once it holds this much.
constexpr std::size_t kScratchLimit = 16 * 1024;

// Collects the output as views into the mail where possible and as copied bytes elsewhere.
// Neighbouring views merge, so an unchanged mail leaves in one piece.
class CPieceWriter {
public:
    explicit CPieceWriter(const std::function<bool(std::string_view)>& emit) : m_emit(emit) {
        m_scratch.reserve(kScratchLimit + kDirectPieceMin);
    }

    bool Failed() const { return m_failed; }

    // Bytes of the mail, unchanged; they stay valid for the whole stream.
    void Run(std::string_view run) {
        if (run.empty()) return;
        if (!m_run.empty() && m_run.data() + m_run.size() == run.data()) {
            m_run = std::string_view(m_run.data(), m_run.size() + run.size());
            return;
        }
        SettleRun();
        m_run = run;
    }

    // Bytes that are not in the mail at this place.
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
        if (m_run.empty()) return;
        const std::string_view run = m_run;
        m_run = {};
        if (run.size() < kDirectPieceMin) {
            m_scratch.append(run);
            if (m_scratch.size() >= kScratchLimit) FlushScratch();
            return;
        }
        FlushScratch();
        Emit(run);
    }

    const std::function<bool(std::string_view)>& m_emit;
    std::string m_scratch;
    std::string_view m_run;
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

// One piece of the mail, read on its own.
class CPieceText {
public:
    explicit CPieceText(std::string_view piece) : m_piece(piece) {}
    std::size_t size() const { return m_piece.size(); }
    char operator[](std::size_t i) const { return m_piece[i]; }
    // The longest stretch from i to at most end that lies in one piece of memory.
    std::string_view Stretch(std::size_t i, std::size_t end) const { return m_piece.substr(i, end - i); }

private:
    std::string_view m_piece;
};

// The pieces of a mail read as the one text they join to; positions count in that text. Used
// for the lines that run across the end of a piece, so it favours clarity over speed.
class CJoinedText {
public:
    explicit CJoinedText(std::span<const std::string_view> pieces) : m_pieces(pieces) {
        m_starts.reserve(pieces.size() + 1);
        std::size_t offset = 0;
        for (const std::string_view piece : pieces) {
            m_starts.push_back(offset);
            offset += piece.size();
        }
        m_starts.push_back(offset);
    }

    std::size_t size() const { return m_starts.back(); }
    std::size_t PieceCount() const { return m_pieces.size(); }
    std::string_view Piece(std::size_t index) const { return m_pieces[index]; }
    std::size_t PieceStart(std::size_t index) const { return m_starts[index]; }

    // The piece that holds position i (i < size()); empty pieces hold nothing.
    std::size_t PieceAt(std::size_t i) const {
        if (!(m_starts[m_last] <= i && i < m_starts[m_last + 1])) {
            m_last = static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin()) - 1;
        }
        return m_last;
    }

    char operator[](std::size_t i) const {
        const std::size_t index = PieceAt(i);
        return m_pieces[index][i - m_starts[index]];
    }

    std::string_view Stretch(std::size_t i, std::size_t end) const {
        const std::size_t index = PieceAt(i);
        const std::size_t stop = std::min(end, m_starts[index + 1]);
        return m_pieces[index].substr(i - m_starts[index], stop - i);
    }

    // The position of the first `c` at or after `from`, or size() when there is none.
    std::size_t FindByte(char c, std::size_t from) const {
        if (from >= size()) return size();
        for (std::size_t index = PieceAt(from); index < m_pieces.size(); ++index) {
            const std::size_t begin = std::max(from, m_starts[index]) - m_starts[index];
            const std::size_t found = m_pieces[index].find(c, begin);
            if (found != std::string_view::npos) return m_starts[index] + found;
        }
        return size();
    }

    // The position of the first `pattern` (at most a few bytes long), or npos.
    std::size_t Find(std::string_view pattern) const {
        for (std::size_t index = 0; index < m_pieces.size(); ++index) {
            const std::string_view piece = m_pieces[index];
            const std::size_t found = piece.find(pattern);
            if (found != std::string_view::npos) return m_starts[index] + found;
            // Then the places where it would start in this piece and end in a later one.
            const std::size_t from = piece.size() >= pattern.size() ? piece.size() - pattern.size() + 1 : 0;
            for (std::size_t at = m_starts[index] + from; at < m_starts[index + 1]; ++at) {
                if (at + pattern.size() > size()) break;
                std::size_t matched = 0;
                while (matched < pattern.size() && (*this)[at + matched] == pattern[matched]) ++matched;
                if (matched == pattern.size()) return at;
            }
        }
        return std::string_view::npos;
    }

    // The last byte of the text; the text must not be empty.
    char Back() const { return (*this)[size() - 1]; }

private:
    std::span<const std::string_view> m_pieces;
    std::vector<std::size_t> m_starts;  // where each piece starts, and the text's end
    mutable std::size_t m_last = 0;     // the piece PieceAt found last: reads mostly go forward
};

// The byte-by-byte rules for [begin, end) of `text` (a CPieceText or a CJoinedText), which is one
// line with its LF or the unended last line. Every line starts as if after an LF: at the start
// of the text, after an LF, and after a dropped header CR CR LF alike. headerEnd counts in
// `text`, npos when the mail has no header end.
template <class Text>
void TransformLine(const Text& text, std::size_t begin, std::size_t end, std::size_t headerEnd, CPieceWriter& out) {
    const std::size_t length = text.size();
    char previous = '\n';
    std::size_t i = begin;
    while (i < end) {
        const char c = text[i];
        if (c == '\r') {
            if (headerEnd != std::string_view::npos && i < headerEnd && i + 2 < length && text[i + 1] == '\r' &&
                text[i + 2] == '\n') {
                i += 3;
                previous = '\n';
                continue;
            }
            // A run of CRs counts as one; unless an LF ends it, it is a bare CR, which RFC 5321
            // 2.3.8 forbids as much as a bare LF (receivers that take it for a line end can be
            // smuggled a second mail): it goes out as a line end, so a "." after it is doubled.
            std::size_t next = i + 1;
            while (next < end && text[next] == '\r') ++next;
            if (next < end && text[next] == '\n') {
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
            // Copy the stretch up to the next line byte in one go; only its first byte can follow
            // an LF. It ends where its piece of memory does, the next one taking over there.
            const std::string_view stretch = text.Stretch(i, end);
            std::size_t stop = 1;
            while (stop < stretch.size() && !IsLineByte(stretch[stop])) ++stop;
            out.Run(stretch.substr(0, stop));
            previous = stretch[stop - 1];
            i += stop;
            continue;
        }
        previous = c;
        ++i;
    }
}

// The lines of one piece from `start` on, as far as they end inside it (the unended last line of
// the mail included when the piece is its last): nearly every line of a composed mail ends in a
// lone CR LF and holds no other CR or LF, and goes out as it is (a leading period doubled); only
// the others take the byte-by-byte rules. `base` is where the piece starts in the mail, which
// headerEnd and cleanLines count in; nextClean is the first of those not passed yet. Returns the
// position in the piece where a line starts that runs on into the next piece, or its size.
std::size_t TransformPiece(std::string_view piece, std::size_t start, std::size_t base, bool lastPiece,
                           std::size_t headerEnd, std::span<const TextRange> cleanLines, std::size_t& nextClean,
                           CPieceWriter& out) {
    const std::size_t length = piece.size();
    const char* data = piece.data();
    // The header end as this piece counts; 0 when it lies before the piece, so no byte is before it.
    const std::size_t localHeaderEnd = headerEnd == std::string_view::npos ? std::string_view::npos
                                       : headerEnd > base                 ? headerEnd - base
                                                                          : 0;
    const CPieceText text(piece);

    // Lines of base64 all have one length, so the next line is first tried at the length of the
    // last clean one: a single check of its bytes then replaces the search for its end.
    CLineByteFinder finder(data, length);
    std::size_t lastLine = 0;
    while (start < length && !out.Failed()) {
        // Only a stretch that begins where a line begins is taken; its ends are checked, its
        // inside is as promised. One that runs past the piece takes the usual rules.
        while (nextClean < cleanLines.size() && cleanLines[nextClean].begin < base + start) ++nextClean;
        if (nextClean < cleanLines.size() && cleanLines[nextClean].begin == base + start) {
            const TextRange clean = cleanLines[nextClean++];
            const std::size_t cleanEnd = clean.end - base;
            if (cleanEnd > start + 1 && cleanEnd <= length && data[start] != '.' && data[cleanEnd - 2] == '\r' &&
                data[cleanEnd - 1] == '\n') {
                out.Run(piece.substr(start, cleanEnd - start));
                start = cleanEnd;
                continue;
            }
        }
        if (lastLine >= 18 && length - start >= lastLine && data[start] != '.' &&
            data[start + lastLine - 2] == '\r' && data[start + lastLine - 1] == '\n' &&
            HoldsNoLineByte(data + start, lastLine - 2)) {
            out.Run(piece.substr(start, lastLine));
            start += lastLine;
            continue;
        }
        const std::size_t hit = finder.Next(start);
        if (hit + 1 < length && data[hit] == '\r' && data[hit + 1] == '\n') {
            if (data[start] == '.') out.Byte('.');  // RFC 5321 4.5.2
            out.Run(piece.substr(start, hit + 2 - start));
            lastLine = hit + 2 - start;
            start = hit + 2;
            continue;
        }
        const void* lf = hit < length ? std::memchr(data + hit, '\n', length - hit) : nullptr;
        if (!lf && !lastPiece) return start;
        const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1 : length;
        TransformLine(text, start, end, localHeaderEnd, out);
        start = end;
    }
    return length;
}

}  // namespace

bool ForEachSmtpDataPiece(std::span<const std::string_view> pieces,
                          const std::function<bool(std::string_view)>& emit, std::span<const TextRange> cleanLines) {
    const CJoinedText text(pieces);
    const std::size_t length = text.size();
    const std::size_t headerEnd = text.Find("\r\n\r\n");
    CPieceWriter out(emit);

    // The last piece that holds anything: its unended last line is the mail's.
    std::size_t lastFilled = 0;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (!pieces[index].empty()) lastFilled = index;
    }
    std::size_t nextClean = 0;
    std::size_t position = 0;  // in the mail: where the next line, or the rest of one, starts
    while (position < length && !out.Failed()) {
        const std::size_t index = text.PieceAt(position);
        const std::size_t base = text.PieceStart(index);
        const std::size_t stop = base + TransformPiece(pieces[index], position - base, base, index == lastFilled,
                                                       headerEnd, cleanLines, nextClean, out);
        if (stop == base + pieces[index].size()) {
            position = stop;
            continue;
        }
        // A line that starts here and ends in a later piece (a CR at this piece's end and the LF
        // at the next one's start, a "." that only looks like a line start there) is read whole
        // across the join, so it goes out as it would from the joined text.
        const std::size_t lf = text.FindByte('\n', stop);
        const std::size_t end = lf < length ? lf + 1 : length;
        TransformLine(text, stop, end, headerEnd, out);
        position = end;
    }
    // A final CR went out as a line end too.
    const bool endsLine = length > 0 && (text.Back() == '\n' || text.Back() == '\r');
    out.Bytes(endsLine ? ".\r\n" : "\r\n.\r\n");
    out.Finish();
    return !out.Failed();
}

bool ForEachSmtpDataPiece(std::string_view message, const std::function<bool(std::string_view)>& emit,
                          std::span<const TextRange> cleanLines) {
    const std::string_view pieces[] = {message};
    return ForEachSmtpDataPiece(std::span<const std::string_view>(pieces), emit, cleanLines);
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

#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// The bytes to send after DATA for a composed mail, end-of-data mark included.
//
// Inside the header block (before the first CR LF CR LF) a CR CR LF is dropped whole. Elsewhere a
// run of CRs shrinks to one, every bare LF and every bare CR (one no LF follows) goes out as
// CR LF, and a "." that starts a line (the first one included, and one after a bare CR) is
// doubled. The stream always ends with CR LF "." CR LF: ".\r\n" is added after a text that ends
// in LF or CR, "\r\n.\r\n" after any other (the empty text included).
[[nodiscard]] std::string ToSmtpData(const std::string& message);

// Bytes [begin, end) of a text.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Hands exactly the bytes of ToSmtpData(message) to emit, in order, as consecutive non-empty
// pieces, without building the whole stream: long stretches that need no change are views into
// message, the rest comes from a small internal buffer. A piece is valid only during its call.
// Returns false as soon as emit returns false (nothing more is emitted then), true otherwise.
//
// cleanLines, in increasing order and not overlapping, may name stretches the caller knows to be
// whole lines that need no change: each line ends in CR LF, holds no other CR or LF and does not
// start with "." (base64 lines, say). Such a stretch goes out without being looked at, so the
// output is that of ToSmtpData only when the promise holds. A stretch that does not start a
// line, does not end in CR LF or reaches past the text is ignored and takes the usual rules.
[[nodiscard]] bool ForEachSmtpDataPiece(std::string_view message,
                                        const std::function<bool(std::string_view)>& emit,
                                        std::span<const TextRange> cleanLines = {});

// As above for a mail given as consecutive pieces (a head, a body and a tail, say; any may be
// empty): the bytes emitted are those of ToSmtpData of the text the pieces join to, with no
// joined copy made. A line may run across the end of a piece: a "." that starts a piece starts a
// line only after an LF, a CR at a piece's end pairs with an LF at the next one's start.
// cleanLines count in the joined text; a stretch that runs across the end of a piece takes the
// usual rules. Views into the pieces stay views.
[[nodiscard]] bool ForEachSmtpDataPiece(std::span<const std::string_view> pieces,
                                        const std::function<bool(std::string_view)>& emit,
                                        std::span<const TextRange> cleanLines = {});

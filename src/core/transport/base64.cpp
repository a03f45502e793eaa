#include "transport/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUILLERY_BASE64_SSSE3 1
#include <immintrin.h>
#else
#define QUILLERY_BASE64_SSSE3 0
#endif

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBytesPerLine = 57;
constexpr std::size_t kCharactersPerLine = 76;

// Each 12-bit value maps to its two output characters, so a group of three bytes costs two
// table loads instead of four shifts and four loads.
constexpr std::array<char, 4096 * 2> MakePairTable() {
    std::array<char, 4096 * 2> table{};
    for (int value = 0; value < 4096; ++value) {
        table[value * 2] = kAlphabet[value >> 6];
        table[value * 2 + 1] = kAlphabet[value & 63];
    }
    return table;
}
constexpr std::array<char, 4096 * 2> kPairs = MakePairTable();

// Encodes length bytes (any count) into out and returns the end; pads the last group.
char* EncodeRunScalar(const unsigned char* in, std::size_t length, char* out) {
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        std::memcpy(out, &kPairs[(group >> 12) * 2], 2);
        std::memcpy(out + 2, &kPairs[(group & 0xFFF) * 2], 2);
        out += 4;
    }
    const std::size_t left = length - i;
    if (left > 0) {
        const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (left == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
        out[0] = kAlphabet[group >> 18];
        out[1] = kAlphabet[(group >> 12) & 63];
        out[2] = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    return out;
}

char* EncodeLinesScalar(const unsigned char* in, std::size_t lineCount, std::size_t /*available*/, char* out) {
    for (std::size_t line = 0; line < lineCount; ++line, in += kBytesPerLine) {
        out = EncodeRunScalar(in, kBytesPerLine, out);
        *out++ = '\r';
        *out++ = '\n';
    }
    return out;
}

#if QUILLERY_BASE64_SSSE3
// Twelve input bytes (of the sixteen loaded) become sixteen characters, after the well-known
// shuffle and multiply scheme: pshufb spreads each group of three bytes over a 32-bit lane, two
// 16-bit multiplies move the four 6-bit values into their own bytes, and a second pshufb finds
// for each value the offset of its range ('A', 'a', '0', '+', '/') to add.
__attribute__((target("ssse3"))) inline void EncodeBlockSsse3(const unsigned char* in, char* out) {
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), spread);
    const __m128i high =
        _mm_mulhi_epu16(_mm_and_si128(bytes, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    const __m128i low = _mm_mullo_epi16(_mm_and_si128(bytes, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(high, low);
    // 0..25 -> 13, 26..51 -> 0, 52..61 -> 1..10, 62 -> 11, 63 -> 12: the slot of each range.
    __m128i slots = _mm_subs_epu8(values, _mm_set1_epi8(51));
    slots = _mm_or_si128(slots, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(values, _mm_shuffle_epi8(offsets, slots)));
}

__attribute__((target("ssse3"))) char* EncodeRunSsse3(const unsigned char* in, std::size_t length, char* out) {
    std::size_t i = 0;
    // A block loads sixteen bytes for the twelve it uses, so it stops four short of the end.
    for (; i + 16 <= length; i += 12, out += 16) EncodeBlockSsse3(in + i, out);
    return EncodeRunScalar(in + i, length - i, out);
}

__attribute__((target("ssse3"))) char* EncodeLinesSsse3(const unsigned char* in, std::size_t lineCount,
                                                         std::size_t available, char* out) {
    for (std::size_t line = 0; line < lineCount; ++line, in += kBytesPerLine, available -= kBytesPerLine) {
        if (available < 64) {
            out = EncodeRunSsse3(in, kBytesPerLine, out);
        } else {
            // A line is four blocks and three groups. With at least seven more input bytes the
            // fifth block may run into the next line: its last four characters and the overrun
            // of the store are overwritten by the line end and the next line.
            for (std::size_t block = 0; block < 5; ++block) EncodeBlockSsse3(in + block * 12, out + block * 16);
            out += kCharactersPerLine;
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    return out;
}
#endif

struct CEncoder {
    char* (*run)(const unsigned char* in, std::size_t length, char* out);
    // Encodes lineCount lines of 57 bytes, each ended by CR LF; available counts the input bytes
    // from in to the end of the input, and the output must have room for all of them.
    char* (*lines)(const unsigned char* in, std::size_t lineCount, std::size_t available, char* out);
};

// Chosen once per process: the SIMD form where the processor has it, the table form elsewhere.
CEncoder PickEncoder() {
#if QUILLERY_BASE64_SSSE3
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) return {EncodeRunSsse3, EncodeLinesSsse3};
#endif
    return {EncodeRunScalar, EncodeLinesScalar};
}

const CEncoder& Encoder() {
    static const CEncoder encoder = PickEncoder();
    return encoder;
}

std::size_t EncodedLength(std::size_t length) { return (length + 2) / 3 * 4; }

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
    std::string out(EncodedLength(bytes.size()), '\0');
    Encoder().run(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
    return out;
}

void AppendBase64Lines(std::string_view bytes, std::string* out) {
    if (bytes.empty()) return;
    const std::size_t fullLines = bytes.size() / kBytesPerLine;
    const std::size_t tail = bytes.size() % kBytesPerLine;
    const std::size_t added = fullLines * (kCharactersPerLine + 2) + (tail ? EncodedLength(tail) + 2 : 0);
    const std::size_t start = out->size();
    out->resize(start + added);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const CEncoder& encoder = Encoder();
    char* cursor = encoder.lines(in, fullLines, bytes.size(), out->data() + start);
    if (tail) {
        cursor = encoder.run(in + fullLines * kBytesPerLine, tail, cursor);
        *cursor++ = '\r';
        *cursor++ = '\n';
    }
}

#include "transport/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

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
char* EncodeRun(const unsigned char* in, std::size_t length, char* out) {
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

std::size_t EncodedLength(std::size_t length) { return (length + 2) / 3 * 4; }

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
    std::string out(EncodedLength(bytes.size()), '\0');
    EncodeRun(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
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
    char* cursor = out->data() + start;
    for (std::size_t line = 0; line < fullLines; ++line, in += kBytesPerLine) {
        cursor = EncodeRun(in, kBytesPerLine, cursor);
        *cursor++ = '\r';
        *cursor++ = '\n';
    }
    if (tail) {
        cursor = EncodeRun(in, tail, cursor);
        *cursor++ = '\r';
        *cursor++ = '\n';
    }
}

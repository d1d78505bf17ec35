/*
 * Converts bytes to Base64 text and back, three bytes to four characters, by way of one 24-bit
 * group at a time. The decoder's lookup table is derived from the encoder's alphabet, so the two
 * directions cannot drift apart. Neither direction keeps state between calls, and empty input
 * gives empty output both ways.
 */
#include "platform/Base64.h"

#include <array>

namespace platform {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeReverse() {
    std::array<int8_t, 256> table{};
    // -1 marks each byte outside the alphabet, '=' included, which is how Base64Decode turns down
    // misplaced padding.
    table.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr std::array<int8_t, 256> kReverse = MakeReverse();

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The first byte goes highest: "Man" gives 0x4D616E, cut into 19, 22, 5 and 46, hence
        // "TWFu".
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The absent bytes count as zero bits: a lone 0x4D gives 19 and 16, then two pads, so
        // "TQ==".
        uint32_t v = uint32_t{bytes[i]} << 16;
        if (rest == 2) {
            v |= uint32_t{bytes[i + 1]} << 8;
        }
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        size_t padding = 0;
        if (last) {
            // Counted for the last group only; an '=' anywhere else goes to the table and fails
            // there.
            padding = text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
        }
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) {
            // Padding still shifts in six zero bits, so the real bytes stay at bits 16 and 8.
            if (j >= 4 - padding) {
                v <<= 6;
                continue;
            }
            int8_t d = kReverse[static_cast<unsigned char>(text[i + j])];
            if (d < 0) {
                return std::nullopt;
            }
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        out.push_back(static_cast<uint8_t>(v >> 16));
        if (padding < 2) {
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
        if (padding < 1) {
            out.push_back(static_cast<uint8_t>(v));
        }
    }
    return out;
}

}  // namespace platform

// Base64 both ways, six bits to a character.
#include "scheduler/base64.h"

#include <cstdint>
#include <utility>

namespace {

// A character's index is its value, which SextetOf works out again by ranges: 'a' is at 26, '0' at
// 52.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits a character stands for, or -1.
int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes)
{
    std::string text;
    // The exact length, a last partial group counted as a full one: 4 bytes give (4 + 2) / 3 * 4 =
    // 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Through unsigned char, since a plain char may be signed: a byte of 128 or more would
        // then spread ones over the bits of its neighbours.
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                         static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                         static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += kAlphabet[group >> 6 & 63];
        text += kAlphabet[group & 63];
    }
    size_t left = bytes.size() - i;
    if (left > 0) {
        // One or two bytes are left, and the bits they do not fill stay zero. "M" is 77, so its
        // sextets are 19 and 16 and the text ends in "TQ==".
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left == 2) {
            group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += left == 2 ? kAlphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

bool DecodeBase64(std::string_view text, std::string* bytes)
{
    if (text.size() % 4 != 0) {
        return false;
    }
    // Filled aside, so that `*bytes` keeps what it held when a later group is refused. An empty
    // text gives no bytes and true.
    std::string decoded;
    decoded.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // Padding: "xy==" or "xyz=", in the last group alone.
        int padding = 0;
        if (last && text[i + 3] == '=') {
            padding = text[i + 2] == '=' ? 2 : 1;
        }
        uint32_t group = 0;
        for (int j = 0; j < 4; ++j) {
            // Places of padding count as zero bits, which keeps the group 24 bits wide. An "="
            // anywhere else goes to SextetOf, whose -1 refuses the text.
            int sextet = j < 4 - padding ? SextetOf(text[i + j]) : 0;
            if (sextet < 0) {
                return false;
            }
            group = group << 6 | static_cast<uint32_t>(sextet);
        }
        decoded += static_cast<char>(group >> 16 & 255);
        // Each "=" takes one byte off the group: "TQ==" gives 77 << 16, of which the top byte
        // alone is kept.
        if (padding < 2) {
            decoded += static_cast<char>(group >> 8 & 255);
        }
        if (padding < 1) {
            decoded += static_cast<char>(group & 255);
        }
    }
    *bytes = std::move(decoded);
    return true;
}

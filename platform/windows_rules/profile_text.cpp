/*
 * Turns a settings file's bytes into one text form, chosen by its first bytes. DecodeProfileText
 * hands UTF-16 of either byte order to DecodeUtf16, which converts it unit by unit through
 * PutUtf8, and copies other bytes without their UTF-8 mark. No step checks for room or adds a NUL,
 * so the caller must size the buffer with DecodedProfileTextSize first and keep the returned
 * length.
 */
#include "platform/windows_rules/profile_text.h"

#include <cstdint>
#include <cstring>

namespace {

// Appends `code` in UTF-8.
char* PutUtf8(uint32_t code, char* out)
{
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// UTF-16 units after the mark; an unpaired surrogate becomes U+FFFD, a last
// odd byte is dropped.
size_t DecodeUtf16(const unsigned char* units, size_t length, bool bigEndian, char* text)
{
    auto unit = [units, bigEndian](size_t i) {
        return bigEndian ? static_cast<uint32_t>(units[i] << 8 | units[i + 1])
                         : static_cast<uint32_t>(units[i + 1] << 8 | units[i]);
    };
    char* out = text;
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < length && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            // Units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the second unit is
            // then skipped.
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (code >= 0xD800 && code < 0xE000) {
            // Only this unit is replaced; the one after it is decoded by itself.
            code = 0xFFFD;
        }
        out = PutUtf8(code, out);
    }
    return static_cast<size_t>(out - text);
}

}  // namespace

// The added 1 covers an odd length copied byte for byte: 1 gives 1, 3 gives 4.
size_t DecodedProfileTextSize(size_t length)
{
    // A UTF-16 unit of two bytes takes at most three in UTF-8, a pair of four
    // bytes four.
    return length / 2 * 3 + 1;
}

size_t DecodeProfileText(const char* raw, size_t length, char* text)
{
    // Plain char may be signed, and then a byte of 0xFF would not compare equal to 0xFF.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(raw);
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return DecodeUtf16(bytes + 2, length - 2, false, text);
    }
    if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        return DecodeUtf16(bytes + 2, length - 2, true, text);
    }
    size_t skip = length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    std::memcpy(text, raw + skip, length - skip);
    return length - skip;
}

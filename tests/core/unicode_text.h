// Tables as Unicode editors write them: a byte-order mark, then the text.
#pragma once

#include <string>

// As Windows PowerShell 5.1's `>` and Out-File write a file.
inline std::string Utf16Le(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

inline std::string Utf16Be(const std::u16string& text)
{
    std::string bytes = "\xFE\xFF";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// As Notepad's "UTF-8 with BOM" writes it; `text` in UTF-8.
inline std::string Utf8Bom(const std::string& text)
{
    return "\xEF\xBB\xBF" + text;
}

/*
 * Looks up one key of one section in a profile text held in memory and copies its value, or the
 * default, into the caller's buffer. The text is scanned anew from its start at each call, and
 * nothing is kept between calls. Lines and names are handled as pointer ranges into that text,
 * which is never changed; the copy into the buffer alone adds a NUL.
 */
#include "platform/profile_reader.h"

#include <cstring>

namespace {

struct Text {
    const char* begin;
    const char* end;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

Text Trim(Text text)
{
    while (text.begin < text.end && IsBlank(*text.begin)) {
        ++text.begin;
    }
    while (text.end > text.begin && IsBlank(text.end[-1])) {
        --text.end;
    }
    return text;
}

char FoldAsciiCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A to Z are folded, so bytes above ASCII must match exactly, whatever the locale.
bool NameEquals(Text text, const char* name)
{
    size_t length = static_cast<size_t>(text.end - text.begin);
    if (std::strlen(name) != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (FoldAsciiCase(text.begin[i]) != FoldAsciiCase(name[i])) {
            return false;
        }
    }
    return true;
}

// `size` must not be 0: size - 1 would wrap and the cut would no longer hold. With size 4, "hello"
// becomes "hel" and 3 is returned.
uint32_t CopyCut(const char* value, size_t length, char* buffer, uint32_t size)
{
    if (length > size - 1) {
        length = size - 1;
    }
    std::memcpy(buffer, value, length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

// Finds the value of `key` in the first section named `section`.
bool FindValue(const char* text, size_t length, const char* section, const char* key, Text* value)
{
    enum { BeforeSection, InSection } where = BeforeSection;
    const char* end = text + length;
    for (const char* start = text; start < end;) {
        const char* stop = start;
        while (stop < end && *stop != '\r' && *stop != '\n') {
            ++stop;
        }
        Text line = Trim({start, stop});
        // Of a CR LF pair, the LF is left to form an empty line, which is skipped.
        start = stop + 1;
        if (line.begin == line.end) {
            continue;
        }
        if (*line.begin == '[') {
            const char* close = line.end;
            // The last bracket closes the name, so text after it is ignored: "[a]b] x" names the
            // section "a]b".
            while (close > line.begin && close[-1] != ']') {
                --close;
            }
            if (close == line.begin) {
                continue;  // no closing bracket: not a section header
            }
            // Any further header ends the search, even one repeating the name, so a second section
            // of that name is never read.
            if (where == InSection) {
                return false;  // the section ended without the key
            }
            if (NameEquals(Trim({line.begin + 1, close - 1}), section)) {
                where = InSection;
            }
            continue;
        }
        if (where != InSection) {
            continue;
        }
        const char* equals = static_cast<const char*>(std::memchr(line.begin, '=', static_cast<size_t>(line.end - line.begin)));
        if (equals != nullptr && NameEquals(Trim({line.begin, equals}), key)) {
            *value = Trim({equals + 1, line.end});
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t ReadProfileString(const char* text, size_t length, const char* section, const char* key,
                           const char* defaultValue, char* buffer, uint32_t size)
{
    if (size == 0) {
        return 0;
    }
    Text value{};
    if (!FindValue(text, length, section, key, &value)) {
        return CopyCut(defaultValue, std::strlen(defaultValue), buffer, size);
    }
    size_t valueLength = static_cast<size_t>(value.end - value.begin);
    // The length test keeps a lone quote from matching itself as both ends. One pair is removed,
    // after trimming, so blanks inside the quotes stay.
    if (valueLength >= 2 && (*value.begin == '"' || *value.begin == '\'') && value.end[-1] == *value.begin) {
        ++value.begin;
        --value.end;
        valueLength -= 2;
    }
    return CopyCut(value.begin, valueLength, buffer, size);
}

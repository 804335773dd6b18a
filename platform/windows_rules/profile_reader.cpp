/*
 * Looks keys up in a settings text held in memory, scanning from its start at each call.
 * VisitSection cuts the text into lines and hands the names and values of one section to a
 * callback, which ends the scan by returning true. The two value readers reach it through
 * FindValue, the key list directly. Names and values stay ranges within the caller's text until
 * they are copied out.
 */
#include "platform/windows_rules/profile_reader.h"

#include <cstdint>
#include <cstring>

#include "platform/windows_rules/ascii.h"

namespace {

// A half-open range of the caller's text. No NUL marks its end, so string functions must not be
// used on it.
struct Text {
    const char* begin;
    const char* end;
};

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

uint32_t CopyCut(const char* value, size_t length, char* buffer, uint32_t size)
{
    // The size must be at least 1, since size - 1 would wrap at 0; the callers return before that.
    // With size 4, "abcde" becomes "abc" and 3 is returned.
    if (length > size - 1) {
        length = size - 1;
    }
    std::memcpy(buffer, value, length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

// Visits the keys of the first section named `section` (the lines before
// any section when it is null) in their order, until `visit(name, value)`
// returns true.
template <typename Visit>
bool VisitSection(const char* text, size_t length, const char* section, Visit visit)
{
    enum { BeforeSection, InSection } where = section == nullptr ? InSection : BeforeSection;
    const char* end = text + length;
    for (const char* start = text; start < end;) {
        const char* stop = start;
        while (stop < end && *stop != '\r' && *stop != '\n') {
            ++stop;
        }
        Text line = Trim({start, stop});
        // A CR LF pair ends the line at the CR and leaves an empty line before the LF, which is
        // skipped as blank.
        start = stop + 1;
        if (line.begin == line.end || *line.begin == ';') {
            continue;  // blank, or a comment
        }
        if (*line.begin == '[') {
            // Searches back for the last bracket, so [a]b] x names the section a]b and the rest is
            // ignored.
            const char* close = line.end;
            while (close > line.begin && close[-1] != ']') {
                --close;
            }
            if (close == line.begin) {
                continue;  // no closing bracket: not a section header
            }
            // A further header ends the scan even when it has the same name, so a repeated section
            // adds no keys.
            if (where == InSection) {
                return false;  // the section ended
            }
            if (section != nullptr && NameEquals(Trim({line.begin + 1, close - 1}), section)) {
                where = InSection;
            }
            continue;
        }
        if (where != InSection) {
            continue;
        }
        const char* equals =
            static_cast<const char*>(std::memchr(line.begin, '=', static_cast<size_t>(line.end - line.begin)));
        // The first '=' divides the line: a=b=c has the name a and the value b=c.
        if (equals != nullptr && visit(Trim({line.begin, equals}), Trim({equals + 1, line.end}))) {
            return true;
        }
    }
    return false;
}

// Finds the value of the first `key` of the section.
bool FindValue(const char* text, size_t length, const char* section, const char* key, Text* value)
{
    return VisitSection(text, length, section, [key, value](Text name, Text found) {
        if (!NameEquals(name, key)) {
            return false;
        }
        *value = found;
        return true;
    });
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
    // The length check keeps a lone quote from being taken as both ends of a pair.
    if (valueLength >= 2 && (*value.begin == '"' || *value.begin == '\'') && value.end[-1] == *value.begin) {
        ++value.begin;
        --value.end;
        valueLength -= 2;
    }
    return CopyCut(value.begin, valueLength, buffer, size);
}

uint32_t ReadProfileRawString(const char* text, size_t length, const char* section, const char* key, char* buffer,
                              uint32_t size)
{
    if (size == 0) {
        return 0;
    }
    Text value{};
    if (!FindValue(text, length, section, key, &value)) {
        return CopyCut("", 0, buffer, size);
    }
    return CopyCut(value.begin, static_cast<size_t>(value.end - value.begin), buffer, size);
}

uint32_t ReadProfileKeyNames(const char* text, size_t length, const char* section, char* buffer, uint32_t size)
{
    if (size < 2) {
        return 0;
    }
    uint32_t used = 0;
    VisitSection(text, length, section, [buffer, size, &used](Text name, Text) {
        size_t nameLength = static_cast<size_t>(name.end - name.begin);
        if (nameLength == 0) {
            return false;  // no name to list: it would end the list
        }
        // Counts the name, its NUL and the list's last NUL. With size 8 and "abc" placed, used is
        // 4: "de" just fits, "def" ends the list.
        if (used + nameLength + 2 > size) {
            return true;  // no room for the whole name and the final NUL
        }
        std::memcpy(buffer + used, name.begin, nameLength);
        used += static_cast<uint32_t>(nameLength);
        buffer[used++] = '\0';
        return false;
    });
    // The check above kept this byte free; with no key the list is a single NUL.
    buffer[used] = '\0';
    return used;
}

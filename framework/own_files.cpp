/*
 * Sorts a file name into a kind of OwnFile and answers two questions about folder paths, from the
 * text alone and without asking the file system. A name is tried against the running program's
 * name, then a fixed table, then the numbered logs. IsOwnFileName asks the same lookup, so the two
 * cannot disagree. Nothing here keeps state, so the calls may come in any order.
 */
#include "framework/own_files.h"

#include <cstddef>
#include <cstring>

#include "platform/windows_rules/ascii.h"

namespace {

struct OwnFileName {
    const char* name;
    OwnFile kind;
};
constexpr OwnFileName kOwnFileNames[] = {
    {"VeskNT.exe", OwnFile::Program},           {"VeskNT.tab", OwnFile::Configuration},
    {"VeskNT.ini", OwnFile::Configuration},     {"VeskNT.fleet.tab", OwnFile::Configuration},
    {"VeskNT.log", OwnFile::Written},           {"VeskNT.lock", OwnFile::Written},
    {"VeskNT.state", OwnFile::Written},         {"VeskNT.prom", OwnFile::Written},
    {"VeskNT.state.new", OwnFile::Written},     {"VeskNT.state.bad", OwnFile::Written},
    {"VeskNT.prom.new", OwnFile::Written},      {"VeskNT.sock", OwnFile::Written},
    {"VeskNT.upgrade", OwnFile::Installed},     {"README-Windows.txt", OwnFile::Installed},
    {"VeskNT.example.tab", OwnFile::Installed}, {"VeskNT.example.ini", OwnFile::Installed}};
// The renamed logs: VeskNT.log.1 to VeskNT.log.99, as section Log keeps them.
constexpr char kRenamedLogStem[] = "VeskNT.log.";
constexpr int kMostRenamedLogs = 99;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// "1" to "99", without a leading zero.
bool IsRenamedLogNumber(const char* digits)
{
    int number = 0;
    size_t count = 0;
    for (; digits[count] >= '0' && digits[count] <= '9'; ++count) {
        // A third digit is refused before it is added, so the number cannot overflow; a limit
        // above 99 needs this count raised as well.
        if (count == 2) {
            return false;
        }
        number = number * 10 + (digits[count] - '0');
    }
    // Refuses "" by the count, "7x" by the missing end and "07" by its first digit.
    return count != 0 && digits[count] == '\0' && digits[0] != '0' && number <= kMostRenamedLogs;
}

bool StartsWithIgnoringAsciiCase(const char* text, const char* prefix, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        // The end of `text` is tested first, so a text shorter than the prefix is never read past
        // its end.
        if (text[i] == '\0' || FoldAsciiCase(text[i]) != FoldAsciiCase(prefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

OwnFile OwnFileOf(const char* name, const char* program)
{
    // Tried before the table, so that a program renamed to one of the table's names still counts
    // as the program.
    if (program != nullptr && program[0] != '\0' && EqualsIgnoringAsciiCase(name, program)) {
        return OwnFile::Program;
    }
    for (const OwnFileName& own : kOwnFileNames) {
        if (EqualsIgnoringAsciiCase(name, own.name)) {
            return own.kind;
        }
    }
    // sizeof counts the closing zero, so the stem is 11 characters and "VeskNT.log.12" leaves "12"
    // for the number.
    size_t stem = sizeof kRenamedLogStem - 1;
    bool renamedLog = StartsWithIgnoringAsciiCase(name, kRenamedLogStem, stem) && IsRenamedLogNumber(name + stem);
    return renamedLog ? OwnFile::Written : OwnFile::None;
}

bool IsOwnFileName(const char* name, const char* program)
{
    return OwnFileOf(name, program) != OwnFile::None;
}

bool IsSameOrAbove(const char* folder, const char* other)
{
    size_t length = std::strlen(folder);
    // Without this, "C:\" would not be above "C:\A": the character after the prefix would be 'A'
    // and no separator.
    while (length > 0 && IsSeparator(folder[length - 1])) {
        --length;  // a root's own separator
    }
    if (length == 0 || !StartsWithIgnoringAsciiCase(other, folder, length)) {
        return false;
    }
    return other[length] == '\0' || IsSeparator(other[length]);
}

bool IsRootPath(const char* path)
{
    size_t length = std::strlen(path);
    while (length > 0 && IsSeparator(path[length - 1])) {
        --length;
    }
    if (length == 2 && path[1] == ':') {
        return true;  // a drive
    }
    if (length < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) {
        return false;
    }
    // \\server\share: two names after the two separators, nothing beyond.
    size_t names = 0;
    for (size_t i = 2; i < length;) {
        size_t end = i;
        while (end < length && !IsSeparator(path[end])) {
            ++end;
        }
        if (end == i) {
            return false;  // an empty name
        }
        ++names;
        // Skips one separator only, so that a second one in a row shows up as an empty name.
        // "\\server\share\x" gives three names and is no root.
        i = end + 1;
    }
    return names == 2;
}

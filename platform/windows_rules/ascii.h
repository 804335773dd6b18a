// Characters as the Windows rules take them, whatever the locale: blanks are
// the space and the tab, and only A to Z fold to lower case.
#pragma once

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

inline char FoldAsciiCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A-Z fold: the upper half of the code page compares byte for byte,
// whatever the user's locale.
inline bool EqualsIgnoringAsciiCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (FoldAsciiCase(*a) != FoldAsciiCase(*b)) {
            return false;
        }
    }
    return *a == *b;
}

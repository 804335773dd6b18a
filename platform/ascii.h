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

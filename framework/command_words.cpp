#include "framework/command_words.h"

#include "platform/ascii.h"

namespace {

// Only A-Z fold: the upper half of the code page compares byte for byte,
// whatever the user's locale.
bool EqualsIgnoringAsciiCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (FoldAsciiCase(*a) != FoldAsciiCase(*b)) {
            return false;
        }
    }
    return *a == *b;
}

}  // namespace

bool SelectsCommandWord(const char* argument, const char* word)
{
    return EqualsIgnoringAsciiCase(argument, word) ||
           (argument[0] != '\0' && EqualsIgnoringAsciiCase(argument + 1, word));
}

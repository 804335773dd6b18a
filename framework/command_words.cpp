/*
 * Tests an argument against a command word.
 */
#include "framework/command_words.h"

#include "platform/windows_rules/ascii.h"

bool SelectsCommandWord(const char* argument, const char* word)
{
    // An empty argument has no second character to compare from.
    return EqualsIgnoringAsciiCase(argument, word) ||
           (argument[0] != '\0' && EqualsIgnoringAsciiCase(argument + 1, word));
}

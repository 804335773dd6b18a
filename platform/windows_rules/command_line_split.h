// Splitting a command line into words by the rules of the Windows C runtime,
// so that a command line means the same program and arguments everywhere.
#pragma once

#include <cstddef>

// Splits `line` into at most `maxWords` words, copied into `storage`, and
// points `words` at them, followed by a null pointer. Returns the number of
// words, or -1 when they do not fit. `storage` needs 2 * strlen(line) + 2 bytes
// at most.
//  - The first word, the program, ends at a blank or tab outside quotes; its
//    quotes only group, and backslashes are ordinary.
//  - Later words: 2n backslashes before a quote give n backslashes and the
//    quote groups; 2n+1 give n backslashes and a literal quote; "" inside
//    quotes gives a literal quote; other backslashes are ordinary.
int SplitCommandLine(const char* line, char* storage, size_t storageSize, char** words, int maxWords);

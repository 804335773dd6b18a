/*
 * Cuts a command line into NUL-ended words laid one after another in the caller's storage.
 * SplitCommandLine skips the blanks between words and gives the first word to one reader and the
 * later ones to another, since their quoting rules differ; each returns where it stopped. Both
 * write through one Storage that refuses at its end, so a line that does not fit gives -1.
 */
#include "platform/windows_rules/command_line_split.h"

#include "platform/windows_rules/ascii.h"

namespace {

// Appends to the words' storage; false when it is full.
struct Storage {
    char* next;
    char* end;

    bool Put(char c)
    {
        if (next == end) {
            return false;
        }
        *next++ = c;
        return true;
    }
};

const char* ReadProgramWord(const char* p, Storage* out, bool* ok)
{
    bool quoted = false;
    for (; *p != '\0' && (quoted || !IsBlank(*p)); ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (!out->Put(*p)) {
            *ok = false;
            return p;
        }
    }
    *ok = out->Put('\0');
    return p;
}

const char* ReadArgumentWord(const char* p, Storage* out, bool* ok)
{
    bool quoted = false;
    *ok = false;
    while (*p != '\0' && (quoted || !IsBlank(*p))) {
        size_t backslashes = 0;
        while (*p == '\\') {
            ++backslashes;
            ++p;
        }
        if (*p == '"') {
            // Three backslashes and a quote give one backslash here; the odd one left makes the
            // quote literal.
            for (size_t i = 0; i < backslashes / 2; ++i) {
                if (!out->Put('\\'))
                    return p;
            }
            if (backslashes % 2 == 1) {
                if (!out->Put('"'))
                    return p;
            } else if (quoted && p[1] == '"') {
                if (!out->Put('"'))
                    return p;
                // Steps over the first quote of the pair, the step below over the second; the word
                // stays quoted.
                ++p;
            } else {
                quoted = !quoted;
            }
            ++p;
            continue;
        }
        for (size_t i = 0; i < backslashes; ++i) {
            if (!out->Put('\\'))
                return p;
        }
        // The backslashes may end the word. Without this check the closing NUL would be copied and
        // the scan would run past the line.
        if (*p == '\0' || (!quoted && IsBlank(*p))) {
            break;
        }
        if (!out->Put(*p++))
            return p;
    }
    *ok = out->Put('\0');
    return p;
}

}  // namespace

int SplitCommandLine(const char* line, char* storage, size_t storageSize, char** words, int maxWords)
{
    Storage out{storage, storage + storageSize};
    int count = 0;
    const char* p = line;
    while (IsBlank(*p)) {
        ++p;
    }
    while (*p != '\0') {
        if (count == maxWords) {
            return -1;
        }
        char* word = out.next;
        bool ok = false;
        p = count == 0 ? ReadProgramWord(p, &out, &ok) : ReadArgumentWord(p, &out, &ok);
        if (!ok) {
            return -1;
        }
        words[count++] = word;
        while (IsBlank(*p)) {
            ++p;
        }
    }
    // The null pointer takes a slot too: with maxWords 4 at most three words fit.
    if (count == maxWords) {
        return -1;
    }
    words[count] = nullptr;
    return count;
}

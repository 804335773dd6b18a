/*
 * Two independent helpers for text that others will read: one swaps a file's contents by way of a
 * temporary name and a rename, the other turns system text into valid UTF-8. They share no state,
 * and ReplaceWholeFile writes the bytes it is given without checking their encoding.
 */
#include "scheduler/kept_files.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "scheduler/log_messages.h"

namespace {

// The length of the valid UTF-8 sequence at `text`, at most `left` bytes
// long; 0 when none begins there (no overlong forms, no surrogates, nothing
// past U+10FFFF).
size_t ValidSequence(const unsigned char* text, size_t left)
{
    unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 could only begin overlong forms, F5 and above lie past U+10FFFF, and 80 to BF only
    // continue a sequence, so all of these give 0.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    // Must come before the loop, which would otherwise read past the end on a sequence cut short.
    if (length == 0 || length > left) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    // These leads narrow their second byte: ED A0 80, for one, would decode to the surrogate
    // U+D800.
    if ((lead == 0xE0 && text[1] < 0xA0) || (lead == 0xED && text[1] > 0x9F) || (lead == 0xF0 && text[1] < 0x90) ||
        (lead == 0xF4 && text[1] > 0x8F)) {
        return 0;
    }
    return length;
}

}  // namespace

bool ReplaceWholeFile(FolderHandle folder, const char* name, const char* temporary, FileUse use,
                      const std::string& text, char* reason, size_t size)
{
    reason[0] = '\0';
    PlatformRemoveInFolder(folder, temporary);  // what a run that ended meanwhile left
    TrustVerdict verdict;
    FileHandle file = PlatformOpenInFolder(folder, temporary, use, &verdict);
    if (file == kNoFile) {
        PlatformDescribeError(verdict.error != 0 ? verdict.error : PlatformLastError(), reason, size);
        return false;
    }
    PlatformWriteFile(file, text.data(), text.size());
    // A full disk takes less than it is given: the size tells.
    uint64_t written = 0;
    bool whole = PlatformGetFileSize(file, &written) && written == text.size();
    // Closed before the rename or removal, since Windows can refuse either while a file is open.
    PlatformCloseFile(file);
    if (!whole) {
        std::snprintf(reason, size, kWriteCutShort, written, static_cast<uint64_t>(text.size()));
        PlatformRemoveInFolder(folder, temporary);
        return false;
    }
    if (!PlatformRenameInFolder(folder, temporary, name)) {
        PlatformDescribeError(PlatformLastError(), reason, size);  // before the removal can change it
        PlatformRemoveInFolder(folder, temporary);
        return false;
    }
    return true;
}

std::string SystemTextAsUtf8(const char* text, size_t length)
{
    std::vector<char> converted(kUtf8PerSystemByte * length + 1);
    size_t bytes = PlatformSystemTextToUtf8(text, length, converted.data());
    const unsigned char* utf8 = reinterpret_cast<const unsigned char*>(converted.data());
    std::string valid;
    valid.reserve(bytes);
    for (size_t i = 0; i < bytes;) {
        size_t sequence = ValidSequence(utf8 + i, bytes - i);
        if (sequence == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", utf8[i]);
            valid += escaped;
            // Only one byte is passed over, so valid text after a bad lead survives: E2 41 becomes
            // \xe2A.
            ++i;
        } else {
            valid.append(converted.data() + i, sequence);
            i += sequence;
        }
    }
    return valid;
}

// Files that the scheduler writes whole for others to read (its state, its
// metrics): never half-written, as readers see them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

// Writes `text` as `name` in `folder`: whole to `temporary` (a leftover of
// that name removed first), made anew for `use` (NewFile, NewFileForGroup), then
// renamed over `name`, so that a reader finds the old file or the new one,
// never a part. False, with the reason in `reason` and nothing replaced,
// when any step fails.
bool ReplaceWholeFile(FolderHandle folder, const char* name, const char* temporary, FileUse use,
                      const std::string& text, char* reason, size_t size);

// The system's text as UTF-8 (PlatformSystemTextToUtf8) that is valid
// UTF-8 throughout: a byte that is no part of a valid sequence becomes the
// text \xHH, as the check shows bytes it cannot show.
std::string SystemTextAsUtf8(const char* text, size_t length);
inline std::string SystemTextAsUtf8(const std::string& text)
{
    return SystemTextAsUtf8(text.data(), text.size());
}

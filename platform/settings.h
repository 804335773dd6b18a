// The settings file, read by the platform's profile reader.
#pragma once

#include <cstdint>

#include "platform/files.h"

// A settings file, opened once and then asked key by key, from `file`, its
// handle as opened and judged for FileUse::Settings, which the settings take
// over (they close it; kNoFile reads as a file without keys). A file that
// cannot be read reads as one without keys. A file of more than `maxSize`
// bytes is not read at all: the open returns false with its size, and every
// key reads as missing. Elsewhere than on Windows the file is read whole at
// the open, so that its keys are answered from memory; on Windows the
// system's profile reader reads `path` while the handle holds the file, so
// that it cannot be replaced meanwhile.
using SettingsHandle = intptr_t;
bool PlatformOpenSettings(FileHandle file, const char* path, uint64_t maxSize, SettingsHandle* settings,
                          uint64_t* size);
// The value of one key of one section, cut to size - 1 characters, or the
// default when the section or key is missing. Returns the number of
// characters placed in the buffer.
uint32_t PlatformReadProfileString(SettingsHandle settings, const char* section, const char* key,
                                   const char* defaultValue, char* buffer, uint32_t size);
// The same value as the file holds it, with the enclosing quotes that the
// reader removes; "" when there is none. Only the table checker asks.
uint32_t PlatformReadProfileRawString(SettingsHandle settings, const char* section, const char* key, char* buffer,
                                      uint32_t size);
// The names of the keys of one section, each ended by a NUL, the list by
// one more; cut to whole names within `size`. Returns the characters placed,
// the final NUL left out. Only the table checker asks.
uint32_t PlatformReadProfileKeyNames(SettingsHandle settings, const char* section, char* buffer, uint32_t size);
void PlatformCloseSettings(SettingsHandle settings);

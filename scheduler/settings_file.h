// The settings file, read once when the scheduler starts: the job settings
// and the startup list come from the one opening.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Opens the settings file at `settingsPath` from `file`, its handle as
// opened and judged for FileUse::Settings, which the settings take over;
// false, with its size, when it is larger than kMaxSettingsSize and so not
// read (every key then reads as missing). kNoFile, for a file that is
// missing or not used, opens as one without keys.
bool OpenSettingsFile(FileHandle file, const char* settingsPath, SettingsHandle* settings, uint64_t* size);

// The settings file, read once when the scheduler starts: the job settings
// and the startup list come from the one opening.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Opens the settings file; false, with its size, when it is larger than
// kMaxSettingsSize and so not read (every key then reads as missing). A file
// that is missing opens as one without keys.
bool OpenSettingsFile(const char* settingsPath, SettingsHandle* settings, uint64_t* size);

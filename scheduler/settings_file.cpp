/*
 * Applies the scheduler's size limit, 1048576 bytes, to the platform's opening of the settings.
 */
#include "scheduler/settings_file.h"

#include "platform/platform.h"
#include "scheduler/scheduler_limits.h"

bool OpenSettingsFile(FileHandle file, const char* settingsPath, SettingsHandle* settings, uint64_t* size)
{
    return PlatformOpenSettings(file, settingsPath, kMaxSettingsSize, settings, size);
}

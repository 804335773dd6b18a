// The section Log of the settings file: whether the activity log is kept
// within a size, renamed to VeskNT.log.1 (the older ones moved up) before a
// line would take it past the size. Read once, at start.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scheduler/setting_values.h"

inline constexpr char kLogSection[] = "Log";
inline constexpr char kMaxSizeKey[] = "MaxSizeKB";
inline constexpr char kKeepKey[] = "Keep";
inline constexpr const char* kLogSettingKeys[] = {kMaxSizeKey, kKeepKey};
inline constexpr uint32_t kMaxLogSizeKB = 1024 * 1024;  // 1 GiB
inline constexpr uint32_t kMinLogKeep = 1;
// VeskNT.log.1 to VeskNT.log.99.
inline constexpr uint32_t kMaxLogKeep = 99;
inline constexpr uint32_t kDefaultLogKeep = 5;
// A value of this length or longer is none that any key takes.
inline constexpr uint32_t kLogValueSize = 64;

struct LogSettings {
    uint32_t maxSizeKB = 0;           // MaxSizeKB: the size the log is kept within; 0 grows without end
    uint32_t keep = kDefaultLogKeep;  // Keep: the renamed logs kept, VeskNT.log.1 the newest
};

// The settings in force: each known key whose value is understood, the
// default for the others.
LogSettings ReadLogSettings(SettingsHandle settings);

// One key of the section, read into `value` and, when understood, taken into
// `log`: the rule of the run, which the check follows to the letter.
SettingRead ReadLogSetting(SettingsHandle settings, const char* key, char (&value)[kLogValueSize], LogSettings* log);

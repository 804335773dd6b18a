// The section Jobs of the settings file: whether the scheduler watches the
// jobs it starts, and what it does with them. Read once, at start.
#pragma once

#include <cstdint>

#include "platform/platform.h"

inline constexpr char kJobsSection[] = "Jobs";
inline constexpr char kLogEndKey[] = "LogEnd";
inline constexpr char kOverlapKey[] = "Overlap";
inline constexpr char kTimeoutKey[] = "TimeoutMinutes";
inline constexpr char kEventsKey[] = "Events";
inline constexpr const char* kJobSettingKeys[] = {kLogEndKey, kOverlapKey, kTimeoutKey, kEventsKey};
inline constexpr uint32_t kMaxTimeoutMinutes = 10080;  // a week
// A value of this length or longer is none that any key takes.
inline constexpr uint32_t kJobValueSize = 64;

struct JobSettings {
    bool logEnd = false;          // LogEnd=1: a line when each job ends
    bool skipOverlap = false;     // Overlap=skip: not started again while it runs
    uint32_t timeoutMinutes = 0;  // TimeoutMinutes: ended after this long; 0 never
    bool events = false;          // Events=1: a warning event for each start that fails and each job that fails
};

// Whether the settings ask for anything beyond the defaults, which watch nothing.
bool SettingsAskForWatching(const JobSettings& settings);

// The settings in force: each known key whose value is understood, the
// default for the others.
JobSettings ReadJobSettings(SettingsHandle settings);

enum class JobSettingRead { Missing, Taken, NotUnderstood, TooLong };
// One key of the section, read into `value` and, when understood, taken into
// `jobs`: the rule of the run, which the check follows to the letter.
JobSettingRead ReadJobSetting(SettingsHandle settings, const char* key, char (&value)[kJobValueSize],
                              JobSettings* jobs);

// Whether `key` is one of the section's keys (in any letter case).
bool IsJobSettingKey(const char* key);

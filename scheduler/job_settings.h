// The section Jobs of the settings file: whether the scheduler watches the
// jobs it starts, and what it does with them. Read once, at start.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scheduler/setting_values.h"
#include "scheduler/spread_offset.h"

inline constexpr char kJobsSection[] = "Jobs";
inline constexpr char kLogEndKey[] = "LogEnd";
inline constexpr char kOverlapKey[] = "Overlap";
inline constexpr char kTimeoutKey[] = "TimeoutMinutes";
inline constexpr char kEventsKey[] = "Events";
inline constexpr char kOutputKey[] = "Output";
inline constexpr char kOutputMaxKey[] = "OutputMaxKB";
inline constexpr char kOutputKeepKey[] = "OutputKeep";
inline constexpr char kMetricsKey[] = "Metrics";
inline constexpr char kMetricsLinesKey[] = "MetricsLines";
inline constexpr char kSpreadKey[] = "SpreadSeconds";
inline constexpr char kCatchUpKey[] = "CatchUpHours";
inline constexpr const char* kJobSettingKeys[] = {kLogEndKey,       kOverlapKey,   kTimeoutKey,    kEventsKey,
                                                  kOutputKey,       kOutputMaxKey, kOutputKeepKey, kMetricsKey,
                                                  kMetricsLinesKey, kSpreadKey,    kCatchUpKey};
inline constexpr uint32_t kMaxTimeoutMinutes = 10080;  // a week
inline constexpr uint32_t kDefaultOutputMaxKB = 1024;
inline constexpr uint32_t kMaxOutputMaxKB = 1048576;  // a gigabyte a run
inline constexpr uint32_t kDefaultOutputKeep = 100;
inline constexpr uint32_t kMaxOutputKeep = 100000;
inline constexpr uint32_t kDefaultMetricsLines = 1000;
inline constexpr uint32_t kMaxMetricsLines = 1000000;
// A value of this length or longer is none that a key takes; Output's may
// be a full path.
inline constexpr uint32_t kJobValueSize = 64;
inline constexpr uint32_t kJobPathValueSize = kPathSize;

struct JobSettings {
    bool logEnd = false;          // LogEnd=1: a line when each job ends
    bool skipOverlap = false;     // Overlap=skip: not started again while it runs
    uint32_t timeoutMinutes = 0;  // TimeoutMinutes: ended after this long; 0 never
    bool events = false;          // Events=1: a warning event for each start that fails and each job that fails
    // Output=<folder>: what each job writes, kept in a file of its own there
    // (as written: relative to the program's directory, or a full path).
    char output[kPathSize] = "";
    uint32_t outputMaxKB = kDefaultOutputMaxKB;  // OutputMaxKB: kept of each run
    uint32_t outputKeep = kDefaultOutputKeep;    // OutputKeep: files kept in the folder
    // Metrics=<folder>: VeskNT.prom written there for a collector of text
    // files (as written: relative to the program's directory, or a full path).
    char metrics[kPathSize] = "";
    uint32_t metricsLines = kDefaultMetricsLines;  // MetricsLines: entries with series of their own
    // SpreadSeconds: the starts of this host's minutes come an offset in
    // [0, S) seconds late, from the machine's name (spread_offset.h); 0 none.
    uint32_t spreadSeconds = 0;
    // CatchUpHours: each line due in minutes the scheduler missed (stopped,
    // asleep, or the clock set forward), no further back than this many
    // hours, runs once when it can (scheduler/catch_up.h); 0 none.
    uint32_t catchUpHours = 0;
};

// Whether the settings ask for anything beyond the defaults, which watch nothing.
bool SettingsAskForWatching(const JobSettings& settings);

// The settings in force: each known key whose value is understood, the
// default for the others.
JobSettings ReadJobSettings(SettingsHandle settings);

// One key of the section, read into `value` and, when understood, taken into
// `jobs`: the rule of the run, which the check follows to the letter.
SettingRead ReadJobSetting(SettingsHandle settings, const char* key, char (&value)[kJobPathValueSize],
                           JobSettings* jobs);
// The size of the value that `key` takes, its end included.
uint32_t JobValueSize(const char* key);

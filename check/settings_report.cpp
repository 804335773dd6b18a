/*
 * Opens a settings file, judges whether it may be used, and prints what its sections bring about:
 * the startup list, the log, the jobs and the fleet, all read through one settings handle. For the
 * log and the jobs the values in force are read as a whole first; then each known key is read
 * again by itself, to say why its value was passed over, and at last the names that are no known
 * key are warned of. The number of startup entries is carried from the first section to the jobs,
 * where it counts towards the limit on metrics lines.
 */
#include "check/settings_report.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "check/account_report.h"
#include "check/check_messages.h"
#include "check/check_state.h"
#include "check/fleet_report.h"
#include "check/program_report.h"
#include "check/report_text.h"
#include "check/trust_report.h"
#include "platform/platform.h"
#include "scheduler/job_settings.h"
#include "scheduler/log_settings.h"
#include "scheduler/program_folder.h"
#include "scheduler/run_events.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/settings_file.h"
#include "scheduler/startup_list.h"

namespace {

// Room for the key names of a section; the warnings stop with the names that fit.
constexpr uint32_t kKeyNamesSize = 32 * 1024;

// Every key of `section` that is not one of `keys`, which the run passes over.
void WarnAboutUnknownKeys(Check* check, SettingsHandle settings, const char* section, std::span<const char* const> keys,
                          const char* warning)
{
    // The names lie one after another, each ended by a null, and the returned length says where
    // they stop. With "ab" and "c" the length is 5, and `name` stands at 0, then 3, then at the
    // end. An empty name is stepped over.
    std::vector<char> names(kKeyNamesSize);
    const char* listed = names.data();
    const char* end = listed + PlatformReadProfileKeyNames(settings, section, names.data(), kKeyNamesSize);
    for (const char* name = listed; name < end; name += std::strlen(name) + 1) {
        if (*name != '\0' && !IsKeyAmong(name, keys)) {
            Warn(check, warning, Shown(check, name).c_str());
        }
    }
}

// Returns the entries of the list.
int CheckStartupList(Check* check, SettingsHandle settings, const char* settingsPath)
{
    bool any = false;
    int entries = 0;
    // A number without a value is passed over and does not end the list, so gaps between the keys
    // do no harm to the later ones.
    for (int number = 0; number < kStartupKeyCount; ++number) {
        StartupKey key;
        StartupValue value;
        if (!ReadStartupValue(settings, number, key, value)) {
            continue;
        }
        // The header waits for the first entry found, because a list without entries gets a
        // different text in its place.
        if (!any) {
            std::printf(kCheckStartupHeader, settingsPath);
            any = true;
        }
        // Counted before the length is tested, so an entry that is too long still adds to the
        // total compared with the metrics lines.
        ++entries;
        if (std::strlen(value) > kMaxCommandLength) {
            Warn(check, kCheckStartupTooLong, key, static_cast<int>(kMaxCommandLength));
            continue;
        }
        std::printf(kCheckStartupStarts, key, Shown(check, value, true).c_str());
        // The same key is read once more as it is written in the file. Where that differs from the
        // value read above, the warning shows the written form, while the program is looked up
        // from the value.
        StartupValue written;
        PlatformReadProfileRawString(settings, kStartupSection, key, written, sizeof written);
        if (std::strcmp(written, value) != 0) {
            Warn(check, kCheckStartupQuotesRemoved, Shown(check, written).c_str());
        }
        ReportProgram(check, value);
        // Comes after the last text of the entry has gone through Shown, so that the warning
        // stands with its own entry and the flag is clear for the next.
        WarnAboutControlCharacters(check);
    }
    if (!any) {
        std::printf(kCheckStartupNone, settingsPath);
    }
    return entries;
}

// The values a job key accepts, as text for the warning about one that was not understood. The
// limits are formatted in from the constants, so the text follows them. A key that matches none of
// the tests gets the timeout's text, so a new key with other values needs a test of its own here.
std::string JobSettingValues(const char* key)
{
    if (std::strcmp(key, kLogEndKey) == 0) {
        return kCheckLogEndValues;
    }
    if (std::strcmp(key, kOverlapKey) == 0) {
        return kCheckOverlapValues;
    }
    if (std::strcmp(key, kEventsKey) == 0) {
        return kCheckEventsValues;
    }
    if (std::strcmp(key, kOutputMaxKey) == 0) {
        return Format(kCheckOutputMaxValues, static_cast<unsigned>(kMaxOutputMaxKB));
    }
    if (std::strcmp(key, kSpreadKey) == 0) {
        return Format(kCheckSpreadValues, static_cast<unsigned>(kMaxSpreadSeconds));
    }
    if (std::strcmp(key, kCatchUpKey) == 0) {
        return Format(kCheckCatchUpValues, static_cast<unsigned>(kMaxCatchUpHours));
    }
    if (std::strcmp(key, kOutputKeepKey) == 0) {
        return Format(kCheckOutputKeepValues, static_cast<unsigned>(kMaxOutputKeep));
    }
    if (std::strcmp(key, kMetricsLinesKey) == 0) {
        return Format(kCheckMetricsLinesValues, static_cast<unsigned>(kMaxMetricsLines));
    }
    return Format(kCheckTimeoutValues, static_cast<unsigned>(kMaxTimeoutMinutes));
}

void ListEvents(bool jobEvents)
{
    const char* state = jobEvents ? kCheckEventOn : kCheckEventOff;
    std::printf(kCheckEventsHeader);
    // This event is listed without a state, since the setting switches only the four task events
    // below.
    std::printf(kCheckEventProblem, static_cast<unsigned>(kEventProblem));
    std::printf(kCheckEventTaskNotStarted, static_cast<unsigned>(kEventTaskNotStarted), state);
    std::printf(kCheckEventTaskFailed, static_cast<unsigned>(kEventTaskFailed), state);
    std::printf(kCheckEventTaskTimedOut, static_cast<unsigned>(kEventTaskTimedOut), state);
    std::printf(kCheckEventFleetTaskNotRun, static_cast<unsigned>(kEventFleetTaskNotRun), state);
}

// The host's offset into each minute, as the run computes it.
void ReportSpread(Check* check, uint32_t spreadSeconds)
{
    char name[256];
    if (spreadSeconds == 0) {
        std::printf(kCheckSpreadOff);
    } else if (!PlatformMachineName(name, sizeof name)) {
        // The offset is worked out from the machine's name, so without a name there is none to
        // show.
        Warn(check, kCheckSpreadNoName, spreadSeconds);
    } else {
        uint32_t offset = SpreadOffsetMs(name, spreadSeconds);
        // Milliseconds split into whole seconds and the rest: 12345 is passed as 12 and 345.
        std::printf(kCheckSpreadOn, spreadSeconds, offset / 1000, offset % 1000, Shown(check, name).c_str(),
                    spreadSeconds);
    }
}

// The settings in force, by the run's own reading, and every key or value
// of the section that the run passes over.
void CheckJobSettings(Check* check, SettingsHandle settings, const char* settingsPath, int startupEntries)
{
    std::printf(kCheckJobsHeader, settingsPath);
    JobSettings jobs = ReadJobSettings(settings);
    std::printf(jobs.logEnd ? kCheckLogEndOn : kCheckLogEndOff);
    std::printf(jobs.skipOverlap ? kCheckOverlapSkip : kCheckOverlapRun);
    if (jobs.timeoutMinutes != 0) {
        std::printf(kCheckTimeoutOn, jobs.timeoutMinutes, jobs.timeoutMinutes);
    } else {
        std::printf(kCheckTimeoutOff);
    }
    std::printf(jobs.events ? kCheckEventsOn : kCheckEventsOff);
    if (jobs.output[0] != '\0') {
        std::printf(kCheckOutputOn, Shown(check, jobs.output).c_str(), jobs.outputMaxKB, jobs.outputKeep);
        ReportServiceMayWriteOutput(check, jobs.output);
    } else {
        std::printf(kCheckOutputOff);
    }
    if (jobs.metrics[0] != '\0') {
        std::printf(kCheckMetricsOn, Shown(check, jobs.metrics).c_str(), jobs.metricsLines);
        // Uses the table's entry count as it stands now, so the table's lines must have been
        // counted before. With 60 entries there, 5 at startup and a limit of 50, the warning names
        // 65, 50 and 15 left over.
        int entries = check->counts.entries + startupEntries;
        if (entries > static_cast<int>(jobs.metricsLines)) {
            Warn(check, kCheckMetricsLinesExceeded, entries, jobs.metricsLines,
                 entries - static_cast<int>(jobs.metricsLines));
        }
    } else {
        std::printf(kCheckMetricsOff);
    }
    ReportSpread(check, jobs.spreadSeconds);
    if (jobs.catchUpHours != 0) {
        std::printf(kCheckCatchUpOn, jobs.catchUpHours, jobs.catchUpHours);
    } else {
        std::printf(kCheckCatchUpOff);
    }
    if (!SettingsAskForWatching(jobs)) {
        std::printf(kCheckJobsUnwatched);
    }
    // The settings read above hold only the outcome, not why a value was passed over. Each key is
    // therefore read again for its SettingRead, and what it sets goes into a scratch that is
    // thrown away.
    for (const char* key : kJobSettingKeys) {
        char value[kJobPathValueSize];
        JobSettings scratch;
        SettingRead read = ReadJobSetting(settings, key, value, &scratch);
        if (read == SettingRead::NotUnderstood) {
            Warn(check, kCheckJobValueNotUnderstood, key, Shown(check, value).c_str(), JobSettingValues(key).c_str());
        } else if (read == SettingRead::TooLong) {
            // The length named is two less than the size for this key, so a size of 16 would be
            // told as 14.
            Warn(check, kCheckJobValueTooLong, key, static_cast<int>(JobValueSize(key) - 2));
        }
    }
    WarnAboutUnknownKeys(check, settings, kJobsSection, kJobSettingKeys, kCheckJobKeyUnknown);
    WarnAboutControlCharacters(check);
    // Stands after the control character warning because it prints no text from the file.
    ListEvents(jobs.events);
}

// The size the log is kept within, by the run's own reading, and every key
// or value of section Log that the run passes over.
void CheckLogSettings(Check* check, SettingsHandle settings, const char* settingsPath)
{
    std::printf(kCheckLogHeader, settingsPath);
    LogSettings log = ReadLogSettings(settings);
    // A size of 0 means that no limit is in force; the number of logs to keep is still printed
    // then, but with the text for a setting without effect.
    if (log.maxSizeKB != 0) {
        std::printf(kCheckMaxSizeOn, log.maxSizeKB, log.maxSizeKB);
        std::printf(kCheckKeepOn, log.keep, log.keep);
    } else {
        std::printf(kCheckMaxSizeOff);
        std::printf(kCheckKeepOff, log.keep);
    }
    for (const char* key : kLogSettingKeys) {
        char value[kLogValueSize];
        LogSettings scratch;
        SettingRead read = ReadLogSetting(settings, key, value, &scratch);
        if (read == SettingRead::NotUnderstood) {
            // Any key other than the size gets the range of the keep setting, so a third log key
            // would need its own case.
            std::string values =
                std::strcmp(key, kMaxSizeKey) == 0
                    ? Format(kCheckMaxSizeValues, static_cast<unsigned>(kMaxLogSizeKB))
                    : Format(kCheckKeepValues, static_cast<unsigned>(kMinLogKeep), static_cast<unsigned>(kMaxLogKeep));
            Warn(check, kCheckJobValueNotUnderstood, key, Shown(check, value).c_str(), values.c_str());
        } else if (read == SettingRead::TooLong) {
            Warn(check, kCheckJobValueTooLong, key, static_cast<int>(kLogValueSize - 2));
        }
    }
    WarnAboutUnknownKeys(check, settings, kLogSection, kLogSettingKeys, kCheckLogKeyUnknown);
    WarnAboutControlCharacters(check);
}

}  // namespace

// Checks one settings file from opening to closing. `which` decides how far a file goes that
// cannot be opened or is refused: one in place stops at a refusal, while a named one is still read
// if there is a handle to read from.
void CheckSettings(Check* check, const char* settingsPath, SettingsChecked which)
{
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath(settingsPath, FileUse::Settings, &verdict);
    // Only a named file ends here when it was not opened; for one in place, ReportTrust below gets
    // the verdict.
    if (which == SettingsChecked::Named && verdict.trust == Trust::Unopened) {
        Warn(check, kCheckSettingsNotRead, settingsPath);
        return;
    }
    bool refused =
        ReportTrust(check, verdict, which == SettingsChecked::Named ? kCheckNamedSettings : kCheckTheseSettings);
    // Returning here comes before OpenSettingsFile has the handle, so an open file must be closed
    // first.
    if (refused && (which == SettingsChecked::InPlace || file == kNoFile)) {
        if (file != kNoFile) {
            PlatformCloseFile(file);
        }
        return;
    }
    SettingsHandle settings = 0;
    uint64_t size = 0;
    if (!OpenSettingsFile(file, settingsPath, &settings, &size)) {
        Warn(check, kCheckSettingsTooLarge, settingsPath, size, kMaxSettingsSize);
        return;
    }
    // The startup list has to come before the jobs, which need its number of entries.
    int startupEntries = CheckStartupList(check, settings, settingsPath);
    CheckLogSettings(check, settings, settingsPath);
    CheckJobSettings(check, settings, settingsPath, startupEntries);
    CheckFleetSettings(check, settings, settingsPath);
    PlatformCloseSettings(settings);
}

/*
 * Fills a JobSettings from the section Jobs, one key at a time. ReadJobSettings walks the list of
 * known keys; for each, ReadJobSetting fetches the text within the size that key allows and
 * ApplyJobSetting interprets it. A value that is absent or not understood leaves its field as it
 * was, so one bad line does not disturb the others.
 */
#include "scheduler/job_settings.h"

#include <cstdio>

#include "platform/windows_rules/ascii.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/setting_values.h"

namespace {

// Takes the value of `key` into `settings` (key and word in any letter case,
// as the profile reader takes names); false, changing nothing, when
// the value is not one the key takes.
bool ApplyJobSetting(const char* key, const char* value, JobSettings* settings)
{
    if (EqualsIgnoringAsciiCase(key, kLogEndKey)) {
        if (EqualsIgnoringAsciiCase(value, "0") || EqualsIgnoringAsciiCase(value, "1")) {
            // The whole value has already been matched, so its first character decides; "01" or
            // "yes" does not get here.
            settings->logEnd = value[0] == '1';
            return true;
        }
        return false;
    }
    if (EqualsIgnoringAsciiCase(key, kOverlapKey)) {
        if (EqualsIgnoringAsciiCase(value, "run") || EqualsIgnoringAsciiCase(value, "skip")) {
            settings->skipOverlap = EqualsIgnoringAsciiCase(value, "skip");
            return true;
        }
        return false;
    }
    if (EqualsIgnoringAsciiCase(key, kTimeoutKey)) {
        // Zero is the lower bound because it turns the timeout off; the size and number of output
        // files start at 1 instead.
        return ParseSettingNumber(value, 0, kMaxTimeoutMinutes, &settings->timeoutMinutes);
    }
    if (EqualsIgnoringAsciiCase(key, kOutputKey)) {
        // Kept as written and not judged here; BeginJobOutput resolves it to a folder later. The
        // value buffer and this field are both kPathSize long, so nothing is cut off.
        std::snprintf(settings->output, sizeof settings->output, "%s", value);
        return true;
    }
    if (EqualsIgnoringAsciiCase(key, kOutputMaxKey)) {
        return ParseSettingNumber(value, 1, kMaxOutputMaxKB, &settings->outputMaxKB);
    }
    if (EqualsIgnoringAsciiCase(key, kOutputKeepKey)) {
        return ParseSettingNumber(value, 1, kMaxOutputKeep, &settings->outputKeep);
    }
    if (EqualsIgnoringAsciiCase(key, kMetricsKey)) {
        std::snprintf(settings->metrics, sizeof settings->metrics, "%s", value);
        return true;
    }
    if (EqualsIgnoringAsciiCase(key, kMetricsLinesKey)) {
        return ParseSettingNumber(value, 0, kMaxMetricsLines, &settings->metricsLines);
    }
    if (EqualsIgnoringAsciiCase(key, kSpreadKey)) {
        return ParseSettingNumber(value, 0, kMaxSpreadSeconds, &settings->spreadSeconds);
    }
    if (EqualsIgnoringAsciiCase(key, kCatchUpKey)) {
        return ParseSettingNumber(value, 0, kMaxCatchUpHours, &settings->catchUpHours);
    }
    if (EqualsIgnoringAsciiCase(key, kEventsKey)) {
        if (EqualsIgnoringAsciiCase(value, "0") || EqualsIgnoringAsciiCase(value, "1")) {
            settings->events = value[0] == '1';
            return true;
        }
        return false;
    }
    // A key added to kJobSettingKeys needs a branch above, or each value read for it ends up here
    // as not understood.
    return false;
}

}  // namespace

// Limits on output, the metrics, the spread and catching up do not ask for watching by themselves.
bool SettingsAskForWatching(const JobSettings& settings)
{
    // A job's failure is known only when it is watched to its end.
    // So is the end of its output.
    return settings.logEnd || settings.skipOverlap || settings.timeoutMinutes != 0 || settings.events ||
           settings.output[0] != '\0';
}

uint32_t JobValueSize(const char* key)
{
    return EqualsIgnoringAsciiCase(key, kOutputKey) || EqualsIgnoringAsciiCase(key, kMetricsKey) ? kJobPathValueSize
                                                                                                 : kJobValueSize;
}

SettingRead ReadJobSetting(SettingsHandle settings, const char* key, char (&value)[kJobPathValueSize],
                           JobSettings* jobs)
{
    SettingRead read = ReadSettingValue(settings, kJobsSection, key, value, JobValueSize(key));
    // Passed on as it came, with `jobs` untouched, so a caller can tell a value that was not taken
    // from the file from one that was read but means nothing to its key.
    if (read != SettingRead::Taken) {
        return read;
    }
    return ApplyJobSetting(key, value, jobs) ? SettingRead::Taken : SettingRead::NotUnderstood;
}

JobSettings ReadJobSettings(SettingsHandle settings)
{
    // Starts from the defaults of the struct. The result of each read is dropped on purpose: a
    // failed one simply leaves the default in force.
    JobSettings jobs;
    for (const char* key : kJobSettingKeys) {
        char value[kJobPathValueSize];
        ReadJobSetting(settings, key, value, &jobs);
    }
    return jobs;
}

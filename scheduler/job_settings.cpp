#include "scheduler/job_settings.h"

#include <cstdio>

#include "platform/windows_rules/ascii.h"

namespace {

// Decimal digits alone, from `least` to `most`.
bool ParseNumber(const char* value, uint32_t least, uint32_t most, uint32_t* parsed)
{
    uint32_t number = 0;
    const char* digit = value;
    for (; *digit >= '0' && *digit <= '9'; ++digit) {
        number = number * 10 + static_cast<uint32_t>(*digit - '0');
        if (number > most) {
            return false;
        }
    }
    if (digit == value || *digit != '\0' || number < least) {
        return false;
    }
    *parsed = number;
    return true;
}

// Takes the value of `key` into `settings` (key and word in any letter case,
// as the profile reader takes names); false, changing nothing, when
// the value is not one the key takes.
bool ApplyJobSetting(const char* key, const char* value, JobSettings* settings)
{
    if (EqualsIgnoringAsciiCase(key, kLogEndKey)) {
        if (EqualsIgnoringAsciiCase(value, "0") || EqualsIgnoringAsciiCase(value, "1")) {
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
        return ParseNumber(value, 0, kMaxTimeoutMinutes, &settings->timeoutMinutes);
    }
    if (EqualsIgnoringAsciiCase(key, kOutputKey)) {
        std::snprintf(settings->output, sizeof settings->output, "%s", value);
        return true;
    }
    if (EqualsIgnoringAsciiCase(key, kOutputMaxKey)) {
        return ParseNumber(value, 1, kMaxOutputMaxKB, &settings->outputMaxKB);
    }
    if (EqualsIgnoringAsciiCase(key, kOutputKeepKey)) {
        return ParseNumber(value, 1, kMaxOutputKeep, &settings->outputKeep);
    }
    if (EqualsIgnoringAsciiCase(key, kEventsKey)) {
        if (EqualsIgnoringAsciiCase(value, "0") || EqualsIgnoringAsciiCase(value, "1")) {
            settings->events = value[0] == '1';
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace

bool SettingsAskForWatching(const JobSettings& settings)
{
    // A job's failure is known only when it is watched to its end.
    // So is the end of its output.
    return settings.logEnd || settings.skipOverlap || settings.timeoutMinutes != 0 || settings.events ||
           settings.output[0] != '\0';
}

bool IsJobSettingKey(const char* key)
{
    for (const char* known : kJobSettingKeys) {
        if (EqualsIgnoringAsciiCase(key, known)) {
            return true;
        }
    }
    return false;
}

uint32_t JobValueSize(const char* key)
{
    return EqualsIgnoringAsciiCase(key, kOutputKey) ? kJobPathValueSize : kJobValueSize;
}

JobSettingRead ReadJobSetting(SettingsHandle settings, const char* key, char (&value)[kJobPathValueSize],
                              JobSettings* jobs)
{
    uint32_t size = JobValueSize(key);
    uint32_t length = PlatformReadProfileString(settings, kJobsSection, key, "", value, size);
    if (length == 0) {
        return JobSettingRead::Missing;
    }
    // A value cut short is none the key takes: cut, 000...0005 would read as 5.
    if (length >= size - 1) {
        return JobSettingRead::TooLong;
    }
    return ApplyJobSetting(key, value, jobs) ? JobSettingRead::Taken : JobSettingRead::NotUnderstood;
}

JobSettings ReadJobSettings(SettingsHandle settings)
{
    JobSettings jobs;
    for (const char* key : kJobSettingKeys) {
        char value[kJobPathValueSize];
        ReadJobSetting(settings, key, value, &jobs);
    }
    return jobs;
}

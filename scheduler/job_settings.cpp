#include "scheduler/job_settings.h"

#include "platform/windows_rules/ascii.h"

namespace {

// Decimal digits alone, at most kMaxTimeoutMinutes.
bool ParseMinutes(const char* value, uint32_t* minutes)
{
    uint32_t number = 0;
    const char* digit = value;
    for (; *digit >= '0' && *digit <= '9'; ++digit) {
        number = number * 10 + static_cast<uint32_t>(*digit - '0');
        if (number > kMaxTimeoutMinutes) {
            return false;
        }
    }
    if (digit == value || *digit != '\0') {
        return false;
    }
    *minutes = number;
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
        return ParseMinutes(value, &settings->timeoutMinutes);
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
    return settings.logEnd || settings.skipOverlap || settings.timeoutMinutes != 0 || settings.events;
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

JobSettingRead ReadJobSetting(SettingsHandle settings, const char* key, char (&value)[kJobValueSize], JobSettings* jobs)
{
    uint32_t length = PlatformReadProfileString(settings, kJobsSection, key, "", value, kJobValueSize);
    if (length == 0) {
        return JobSettingRead::Missing;
    }
    // A value cut short is none the key takes: cut, 000...0005 would read as 5.
    if (length >= kJobValueSize - 1) {
        return JobSettingRead::TooLong;
    }
    return ApplyJobSetting(key, value, jobs) ? JobSettingRead::Taken : JobSettingRead::NotUnderstood;
}

JobSettings ReadJobSettings(SettingsHandle settings)
{
    JobSettings jobs;
    for (const char* key : kJobSettingKeys) {
        char value[kJobValueSize];
        ReadJobSetting(settings, key, value, &jobs);
    }
    return jobs;
}

#include "scheduler/job_settings.h"

#include <initializer_list>

#include "platform/ascii.h"

namespace {

// Names and words without regard to letter case, as the profile reader
// takes section and key names.
bool SameWord(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (FoldAsciiCase(*a) != FoldAsciiCase(*b)) {
            return false;
        }
    }
    return *a == *b;
}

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

}  // namespace

bool WatchesJobs(const JobSettings& settings)
{
    return settings.logEnd || settings.skipOverlap || settings.timeoutMinutes != 0;
}

bool IsJobSettingKey(const char* key)
{
    return SameWord(key, kLogEndKey) || SameWord(key, kOverlapKey) || SameWord(key, kTimeoutKey);
}

bool ApplyJobSetting(const char* key, const char* value, JobSettings* settings)
{
    if (SameWord(key, kLogEndKey)) {
        if (SameWord(value, "0") || SameWord(value, "1")) {
            settings->logEnd = value[0] == '1';
            return true;
        }
        return false;
    }
    if (SameWord(key, kOverlapKey)) {
        if (SameWord(value, "run") || SameWord(value, "skip")) {
            settings->skipOverlap = SameWord(value, "skip");
            return true;
        }
        return false;
    }
    if (SameWord(key, kTimeoutKey)) {
        return ParseMinutes(value, &settings->timeoutMinutes);
    }
    return false;
}

JobSettings ReadJobSettings(SettingsHandle settings)
{
    JobSettings jobs;
    for (const char* key : {kLogEndKey, kOverlapKey, kTimeoutKey}) {
        char value[64];
        uint32_t length = PlatformReadProfileString(settings, kJobsSection, key, "", value, sizeof value);
        if (length != 0 && length < sizeof value - 1) {  // a value cut short is none the key takes
            ApplyJobSetting(key, value, &jobs);
        }
    }
    return jobs;
}

#include "scheduler/log_settings.h"

#include "platform/windows_rules/ascii.h"

namespace {

// Decimal digits alone, from `low` to `high`.
bool ParseWithin(const char* value, uint32_t low, uint32_t high, uint32_t* number)
{
    uint32_t parsed = 0;
    const char* digit = value;
    for (; *digit >= '0' && *digit <= '9'; ++digit) {
        parsed = parsed * 10 + static_cast<uint32_t>(*digit - '0');
        if (parsed > high) {
            return false;
        }
    }
    if (digit == value || *digit != '\0' || parsed < low) {
        return false;
    }
    *number = parsed;
    return true;
}

}  // namespace

bool IsLogSettingKey(const char* key)
{
    for (const char* known : kLogSettingKeys) {
        if (EqualsIgnoringAsciiCase(key, known)) {
            return true;
        }
    }
    return false;
}

LogSettingRead ReadLogSetting(SettingsHandle settings, const char* key, char (&value)[kLogValueSize], LogSettings* log)
{
    uint32_t length = PlatformReadProfileString(settings, kLogSection, key, "", value, kLogValueSize);
    if (length == 0) {
        return LogSettingRead::Missing;
    }
    // A value cut short is none the key takes: cut, 000...0005 would read as 5.
    if (length >= kLogValueSize - 1) {
        return LogSettingRead::TooLong;
    }
    bool taken = EqualsIgnoringAsciiCase(key, kMaxSizeKey) ? ParseWithin(value, 0, kMaxLogSizeKB, &log->maxSizeKB)
                 : EqualsIgnoringAsciiCase(key, kKeepKey)  ? ParseWithin(value, kMinLogKeep, kMaxLogKeep, &log->keep)
                                                           : false;
    return taken ? LogSettingRead::Taken : LogSettingRead::NotUnderstood;
}

LogSettings ReadLogSettings(SettingsHandle settings)
{
    LogSettings log;
    for (const char* key : kLogSettingKeys) {
        char value[kLogValueSize];
        ReadLogSetting(settings, key, value, &log);
    }
    return log;
}

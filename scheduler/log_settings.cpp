/*
 * Starts from the defaults of LogSettings, goes through the known keys of the log section and
 * takes over each value that is read and parses within its key's range.
 */
#include "scheduler/log_settings.h"

#include "platform/windows_rules/ascii.h"
#include "scheduler/setting_values.h"

SettingRead ReadLogSetting(SettingsHandle settings, const char* key, char (&value)[kLogValueSize], LogSettings* log)
{
    SettingRead read = ReadSettingValue(settings, kLogSection, key, value, kLogValueSize);
    if (read != SettingRead::Taken) {
        return read;
    }
    // The chain ends in false, so a key added to kLogSettingKeys without a branch here comes back
    // as NotUnderstood.
    bool taken =
        EqualsIgnoringAsciiCase(key, kMaxSizeKey) ? ParseSettingNumber(value, 0, kMaxLogSizeKB, &log->maxSizeKB)
        : EqualsIgnoringAsciiCase(key, kKeepKey)  ? ParseSettingNumber(value, kMinLogKeep, kMaxLogKeep, &log->keep)
                                                  : false;
    return taken ? SettingRead::Taken : SettingRead::NotUnderstood;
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

/*
 * Reads a setting's text whole and turns it into a range-checked number, keeping a missing value
 * apart from an overlong one.
 */
#include "scheduler/setting_values.h"

#include "platform/windows_rules/ascii.h"

SettingRead ReadSettingValue(SettingsHandle settings, const char* section, const char* key, char* value, uint32_t size)
{
    uint32_t length = PlatformReadProfileString(settings, section, key, "", value, size);
    if (length == 0) {
        return SettingRead::Missing;
    }
    // A text that fills the buffer may have been cut, so with 16 bytes at most 14 characters are
    // taken.
    return length >= size - 1 ? SettingRead::TooLong : SettingRead::Taken;
}

bool ParseSettingNumber(const char* value, uint32_t least, uint32_t most, uint32_t* parsed)
{
    uint32_t number = 0;
    const char* digit = value;
    for (; *digit >= '0' && *digit <= '9'; ++digit) {
        number = number * 10 + static_cast<uint32_t>(*digit - '0');
        if (number > most) {
            return false;
        }
    }
    // Without a leading digit, as in "" or "-5", `digit` has not moved; "5x" stops before the NUL.
    if (digit == value || *digit != '\0' || number < least) {
        return false;
    }
    *parsed = number;
    return true;
}

bool IsKeyAmong(const char* key, std::span<const char* const> keys)
{
    for (const char* known : keys) {
        if (EqualsIgnoringAsciiCase(key, known)) {
            return true;
        }
    }
    return false;
}

// What the sections of the settings file share: a value read whole or not
// at all, whole numbers within a range, and a section's own keys.
#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.h"

enum class SettingRead { Missing, Taken, NotUnderstood, TooLong };

// The value of `key` in `section`, into `value` of `size` bytes: Missing,
// TooLong (a value cut short is none a key takes: cut, 000...0005 would
// read as 5), or Taken, for the caller to judge.
SettingRead ReadSettingValue(SettingsHandle settings, const char* section, const char* key, char* value, uint32_t size);

// Decimal digits alone, from `least` to `most`.
bool ParseSettingNumber(const char* value, uint32_t least, uint32_t most, uint32_t* parsed);

// Whether `key` is one of `keys`, in any letter case, as the profile reader takes names.
bool IsKeyAmong(const char* key, std::span<const char* const> keys);

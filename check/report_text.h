// The texts of the check's report: times, text as it can be shown, warnings.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "check/check_state.h"

// A local time with its offset from UTC, which also tells the two halves of
// a repeated hour apart. (Zone abbreviations are not the same on every C
// runtime.)
std::string TimeText(time_t time);

// A local minute (counted as civil_time.h counts them) as its date, and as
// its time of day.
std::string LocalDateText(int64_t localMinute);
std::string LocalClockText(int64_t localMinute);

// What the coming change of the zone's offset does to the table, before its lines.
void ReportZoneChange(const Check& check);

// The text from `from` on, without the blanks around it.
std::string Trimmed(const char* from);

// Prints a warning and counts it. A warning without arguments is printed
// as it is, through "%s", as are the other texts without any.
template <typename... Arguments>
void Warn(Check* check, const char* format, Arguments... arguments)
{
    if constexpr (sizeof...(Arguments) == 0) {
        std::printf("%s", format);
    } else {
        std::printf(format, arguments...);
    }
    ++check->counts.warnings;
}

// `text` as it can be shown without misleading: control bytes (and, where
// the console cannot show them, bytes above 0x7F) as \xHH, and the quote too
// when `inQuotes` (the text is shown between quotes).
std::string Shown(Check* check, const std::string& text, bool inQuotes = false);

// Formats into a string.
template <typename... Arguments>
std::string Format(const char* format, Arguments... arguments)
{
    int length = std::snprintf(nullptr, 0, format, arguments...);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format, arguments...);
    return text;
}

// A warning at the end of what is said of a line whose printed texts held
// control bytes.
void WarnAboutControlCharacters(Check* check);

/*
 * Makes the strings in which the check shows times and file text, and tells of the coming zone
 * change with them. Shown and WarnAboutControlCharacters work together through `lineHasControl` in
 * the Check: the one raises it, the other reads and clears it, so the warning belongs after the
 * last text of a line.
 */
#include "check/report_text.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "check/check_messages.h"
#include "check/check_state.h"
#include "scheduler/civil_time.h"

std::string TimeText(time_t time)
{
    // Copied at once, since localtime and gmtime may hand out the same static buffer.
    std::tm local = *std::localtime(&time);
    std::tm utc = *std::gmtime(&time);
    // The two dates are at most a day apart, but tm_yday starts anew with the year, so there the
    // year decides. Local 1 January 01:00 against UTC 31 December 23:00 gives 1440 - 22 * 60 = 120
    // minutes.
    int days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1) : local.tm_yday - utc.tm_yday;
    int offset = days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
    char text[64];
    size_t length = std::strftime(text, sizeof text, kCheckTimeFormat, &local);
    int magnitude = offset < 0 ? -offset : offset;
    std::snprintf(text + length, sizeof text - length, kCheckZoneFormat, offset < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}

std::string LocalDateText(int64_t localMinute)
{
    std::tm local = BreakDownMinute(localMinute);
    return Format(kCheckDateFormat, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string LocalClockText(int64_t localMinute)
{
    std::tm local = BreakDownMinute(localMinute);
    return Format(kCheckClockFormat, local.tm_hour, local.tm_min);
}

void ReportZoneChange(const Check& check)
{
    const ZoneChange& change = check.zoneChange;
    if (!change.found) {
        std::printf(kCheckZoneUnchanged, kDaysAhead);
    } else if (change.forward) {
        std::printf(kCheckZoneGoesForward, LocalDateText(change.localFrom).c_str(),
                    LocalClockText(change.localFrom).c_str(), LocalClockText(change.localTo).c_str(),
                    TimeText(change.at).c_str());
    } else {
        // `localTo` is not included, hence the - 1: with 02:00 to 03:00 repeated, the times that
        // come twice end at 02:59.
        std::printf(kCheckZoneGoesBack, LocalDateText(change.localFrom).c_str(), LocalClockText(change.localTo).c_str(),
                    LocalClockText(change.localFrom).c_str(), TimeText(change.at).c_str(),
                    LocalClockText(change.localFrom).c_str(), LocalClockText(change.localTo - 1).c_str());
    }
}

std::string Trimmed(const char* from)
{
    std::string text = from;
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string Shown(Check* check, const std::string& text, bool inQuotes)
{
    std::string shown;
    for (char c : text) {
        // Unsigned, as a plain char above 0x7F may be negative and would pass for a control byte.
        unsigned char byte = static_cast<unsigned char>(c);
        bool control = byte < 0x20 || byte == 0x7F;
        if (control || (byte > 0x7F && !check->showsHighBytes) || (inQuotes && c == '"')) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, kCheckEscapedByte, byte);
            shown += escaped;
            // Only control bytes raise the flag; escaped quotes and high bytes do not.
            check->lineHasControl = check->lineHasControl || control;
        } else {
            shown += c;
        }
    }
    return shown;
}

void WarnAboutControlCharacters(Check* check)
{
    if (check->lineHasControl) {
        Warn(check, kCheckControlCharacters);
    }
    check->lineHasControl = false;
}

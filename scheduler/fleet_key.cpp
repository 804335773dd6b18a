// The store's key of a fleet line's due minute: its hash and its minute.
#include "scheduler/fleet_key.h"

#include <cstdio>

namespace {

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// The civil date of a count of days since 1970-01-01 in the proleptic
// Gregorian calendar, without the C library, whose gmtime differs in range
// from one platform to the next. The years are counted from March, so that
// the leap day ends each one.
void CivilDate(int64_t days, int64_t* year, unsigned* month, unsigned* day)
{
    days += 719468;  // from 0000-03-01
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);                                  // 0-146096
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0-399
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);             // 0-365
    unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;                                               // 0-11, from March
    *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

int64_t FloorDivide(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

}  // namespace

uint64_t HashFleetLine(const char* text, size_t length)
{
    uint64_t hash = kFnvOffsetBasis;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= kFnvPrime;
    }
    return hash;
}

void FormatFleetHash(uint64_t hash, char (&text)[kFleetHashTextSize])
{
    std::snprintf(text, sizeof text, "%08x%08x", static_cast<unsigned>(hash >> 32),
                  static_cast<unsigned>(hash & 0xffffffffu));
}

bool FormatFleetMinute(int64_t utcSeconds, char (&text)[kFleetMinuteTextSize])
{
    int64_t minutes = FloorDivide(utcSeconds, 60);
    int64_t days = FloorDivide(minutes, 24 * 60);
    unsigned minuteOfDay = static_cast<unsigned>(minutes - days * 24 * 60);
    int64_t year;
    unsigned month, day;
    CivilDate(days, &year, &month, &day);
    if (year < 0 || year > 9999) {
        text[0] = '\0';
        return false;
    }
    std::snprintf(text, sizeof text, "%04u%02u%02uT%02u%02uZ", static_cast<unsigned>(year) % 10000u, month % 100u,
                  day % 100u, minuteOfDay / 60 % 100u, minuteOfDay % 60);
    return true;
}

std::string MakeFleetKey(const std::string& prefix, const char* line, size_t length, int64_t utcSeconds)
{
    char minute[kFleetMinuteTextSize];
    if (!FormatFleetMinute(utcSeconds, minute)) {
        return std::string();
    }
    char hash[kFleetHashTextSize];
    FormatFleetHash(HashFleetLine(line, length), hash);
    return prefix + '/' + hash + '/' + minute;
}

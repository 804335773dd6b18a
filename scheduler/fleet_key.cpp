// The store's key of a fleet line's due minute: its hash and its minute.
#include "scheduler/fleet_key.h"

#include <cstdio>

#include "scheduler/civil_time.h"

namespace {

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

}  // namespace

uint64_t HashFleetLine(const char* text, size_t length)
{
    uint64_t hash = kFnvOffsetBasis;
    for (size_t i = 0; i < length; ++i) {
        // Without the cast a byte above 127 would be negative where char is signed, and its sign
        // bits would flip the upper 56 bits of the hash, so hosts of different platforms would
        // make different keys.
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
    // Both divisions round down, so times before 1970 work too: -1 second is minute -1 of day -1,
    // which leaves minute -1 + 1440 = 1439 of the day, 23:59.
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
    // For a valid date the remainders change nothing; they bound the fields to 4, 2, 2, 2 and 2
    // digits, 14 characters with T and Z.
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

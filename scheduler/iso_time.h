// Instants as the state, the status and the metrics give them: seconds since
// 1970-01-01 UTC with the offset of the local time then, written as ISO 8601
// local time with that offset ("2026-12-23T18:05:00+01:00").
#pragma once

#include <cstddef>
#include <cstdint>

struct StateTime {
    int64_t utc = 0;            // seconds since the epoch
    int32_t offsetMinutes = 0;  // local time less UTC
    bool set = false;           // false: never
};

// The clock now, as a record keeps it.
StateTime StateTimeNow();

// "YYYY-MM-DDTHH:MM:SS+HH:MM", the local time with its offset.
inline constexpr size_t kIsoTimeSize = 32;
void FormatIsoTime(const StateTime& time, char (&text)[kIsoTimeSize]);
// The same text read back; false, changing nothing, for any other text (a
// date that does not exist, an offset of 18 hours or more).
bool ParseIsoTime(const char* text, StateTime* time);

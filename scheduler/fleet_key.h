// The key that one due minute of a fleet line has in the store:
//   <prefix>/<hash of the line's text>/<the due minute in UTC>
// for example "vesk/a8d1d1c0d7b5e1f3/20261223T1015Z". Every host that finds
// the line due in that minute makes the same key, whatever its platform,
// byte order or time zone, and the first to create it runs the line.
//
// The hash is FNV-1a of 64 bits over the line's bytes, in 16 lowercase
// hexadecimal digits. It only tells the lines of one table apart (a
// collision among a table's few thousand lines is about one in 10^12), and
// it need not withstand an adversary: whoever could choose lines to collide
// may already change the table or write the store. A cryptographic hash
// would bring a library or a hand-made digest for nothing more.
//
// The minute is written "YYYYMMDDTHHMMZ", the basic form of ISO 8601 in UTC:
// of fixed width, so that the keys of a line sort by time (etcdctl get
// --prefix lists them in order), readable at a glance, and the same on every
// host, whatever its zone or daylight saving time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scheduler/scheduler_limits.h"

// FNV-1a, 64 bits, over `length` bytes.
uint64_t HashFleetLine(const char* text, size_t length);
// The hash in its 16 digits.
void FormatFleetHash(uint64_t hash, char (&text)[kFleetHashTextSize]);
// The minute of `utcSeconds` (seconds since 1970-01-01 00:00 UTC, the
// seconds within the minute passed over); false for a year outside 0-9999.
bool FormatFleetMinute(int64_t utcSeconds, char (&text)[kFleetMinuteTextSize]);
// The key of the line's text (its bytes without the line's end) due in the
// minute of `utcSeconds`, behind `prefix` and a slash; "" for a year outside
// 0-9999.
std::string MakeFleetKey(const std::string& prefix, const char* line, size_t length, int64_t utcSeconds);

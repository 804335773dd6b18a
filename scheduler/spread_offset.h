// How late this host starts the lines of each minute when a fleet spreads
// its starts (SpreadSeconds): an offset in [0, S) seconds, to the
// millisecond, from the machine's name, so that hosts differ and each host
// is the same on every start and upgrade.
#pragma once

#include <cstdint>

inline constexpr uint32_t kMaxSpreadSeconds = 59;

// The offset of a machine of `name` (its letters in any case) for
// `spreadSeconds`, in milliseconds: FNV-1a of 64 bits over the name's bytes
// in lower case, modulo the spread's milliseconds. 0 without a spread.
uint32_t SpreadOffsetMs(const char* name, uint32_t spreadSeconds);

// This host's offset, from the name the system gives it; 0, with a line in
// the log, when the system gives none.
uint32_t HostMinutesLateMs(uint32_t spreadSeconds);

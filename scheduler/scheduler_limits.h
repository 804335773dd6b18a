// Fixed sizes and counts of the scheduler. Every buffer of the scan, the
// launch reports and the log is a fixed array of one of these sizes. What
// the scheduler allocates is the table's content buffer at each scan and,
// only when the settings ask for the jobs to be watched, the record of each
// watched job (job_supervision). The platform allocates for its own part:
// the open settings file, the watched processes and, natively, the program
// paths tried at each start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

inline constexpr size_t kCommandSize = kMaxCommandLength + 1;  // command buffer: 511 characters and the NUL
inline constexpr size_t kLineSize = 512;                       // line buffer of the table scan
inline constexpr size_t kMaxLineLength = kLineSize - 1;
inline constexpr size_t kFieldTextSize = 256;  // one time field's text and its NUL
inline constexpr size_t kMaxFieldTextLength = kFieldTextSize - 1;
inline constexpr int kTimeFieldCount = 4;  // minute, hour, day of month, day of week
inline constexpr int kMaxFieldRanges = 256;
inline constexpr int kMaxNumberDigits = 63;  // a 64th digit starts a new number
inline constexpr int32_t kAnyValueLow = 0;   // the range that `*` stands for
inline constexpr int32_t kAnyValueHigh = 65535;
inline constexpr size_t kReadSlack = 1024;  // the table may grow this much between size and read
// The largest table read: more than 1.5 million lines, far beyond any real
// table, and a buffer that a 32-bit process can always have.
inline constexpr uint64_t kMaxTableSize = 64ull * 1024 * 1024;
inline constexpr uint64_t kMaxSettingsSize = 1024ull * 1024;  // the largest settings file read

inline constexpr int kStartupKeyCount = 32;  // Run0 to Run31
// One more than the longest value that is started, so that a longer value is
// seen to be longer and is never started cut short.
inline constexpr uint32_t kStartupValueSize = kCommandSize + 1;

// "Try to run task \"%s\"" around the longest value the startup list can read.
inline constexpr size_t kLaunchReportSize = kStartupValueSize + 32;

inline constexpr uint32_t kPollPeriodMs = 1000;

// A log line about a file: two paths, an account or a reason, and its text.
inline constexpr size_t kLogMessageSize = 2 * kPathSize + 768;
// A table held by another process is tried again this often, this far apart,
// before the tick says that it cannot be read.
inline constexpr int kTableHeldRetries = 10;
// The lines of a table that cannot be written in the code page that the
// log names one by one; a count says the rest, so that a table written in
// the wrong script does not flood the log.
inline constexpr size_t kUnconvertedLinesSaid = 100;
inline constexpr uint32_t kTableHeldRetryPauseMs = 100;
// The code that the host's report of a file another account may change
// carries: its access is not as it must be (5, ERROR_ACCESS_DENIED).
inline constexpr uint32_t kUntrustedFileCode = 5;

// The fleet's store: a key's hash and minute texts with their NULs, and the
// text of a failed call, which names every member tried with its reason.
inline constexpr size_t kFleetHashTextSize = 17;    // 16 hexadecimal digits
inline constexpr size_t kFleetMinuteTextSize = 15;  // YYYYMMDDTHHMMZ
inline constexpr size_t kStoreFailureTextSize = 1024;
// How long a claimed key outlives its minute: a host whose clock is late
// by up to this much still finds it, and does not run the line again.
inline constexpr int64_t kFleetKeyKeptSeconds = 3600;
// How far back CatchUpHours may reach: a week.
inline constexpr uint32_t kMaxCatchUpHours = 168;
// The starts of the lines caught up after missed minutes come one after
// another, kCatchUpGapMs apart, or closer where so many come that they would
// last longer than kCatchUpSpanMs: the first seconds after the missed
// minutes are found, never all at once.
inline constexpr int64_t kCatchUpGapMs = 200;
inline constexpr int64_t kCatchUpSpanMs = 20000;
// The part of an error answer's message that a failure's text keeps.
inline constexpr size_t kStoreMessageLength = 300;

// The state file: the largest read, and how far apart its writes come at
// least (a burst's changes are written together, the last within this).
inline constexpr uint64_t kMaxStateSize = 64ull * 1024 * 1024;
inline constexpr int64_t kStateWriteSpacingMs = 1000;
// The states of lines no longer in the table are dropped at the first scan
// of a run and then at most this often, as it costs a look at every line.
inline constexpr int64_t kStatePruningSpacingMs = 60 * 60 * 1000;
// The metrics file: how far apart its writes come at least.
inline constexpr int64_t kMetricsWriteSpacingMs = 15000;

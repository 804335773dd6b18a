// A request to start an entry now (VeskNT -run) and the scheduler's answers
// to it, as the command and the scheduler exchange them over the platform's
// endpoint of requests (platform/requests.h). Both sides make and read them
// here alone, so that neither reads what the other did not mean. Each is one
// message of at most kRequestMessageSize bytes: a line of words, then the
// bytes of its text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "scheduler/scheduler_limits.h"

// The most of an entry's text a request carries: a table line longer than
// this is never an entry, and a startup value as long is never started.
inline constexpr size_t kRunTextSize = kStartupValueSize;

// What is asked: line `entry.number` of the table (or of the fleet table) as
// the check numbers its lines, or Run`entry.number` of the startup list, with the entry's text as
// the command read it (a table line's bytes between its line ends; a
// startup value as the settings reader gives it). `length` is the text's
// whole length; the message carries its first kRunTextSize - 1 bytes.
struct RunRequest {
    EntryRef entry;
    bool wait;  // -wait: an answer of the job's end follows the answer of its start
    uint32_t length;
    char text[kRunTextSize];
};

// The room of an answer's text: the rest of a message after its words.
inline constexpr size_t kRunAnswerTextSize = kRequestMessageSize - 128;

// The answers. A start that is not refused is answered once (Started,
// Skipped, StartFailed); with `wait`, a watched start's end follows
// (Ended), or Stopped when the scheduler stops first.
enum class RunAnswerKind : uint8_t {
    Started,          // `text`: the command as started; `watched`: whether its end will be answered
    Ended,            // `signaled`, `code`, `signalName`, `milliseconds`, `timedOut`; `text`: its output's file, or ""
    Skipped,          // its job still runs (Overlap=skip): `text` says since when, as the log does
    StartFailed,      // `code`: the system's; `text`: why, as the log says it
    NoSuchEntry,      // the table has no such line, or the startup list read at the start no such key
    NotAnEntry,       // the line is no entry
    Changed,          // the text differs from what the scheduler reads now (for a key: what it read at its start)
    NotAllowed,       // the caller may not ask
    TableUnreadable,  // the scheduler does not read its table now (refused, unreadable, too large)
    Stopped,          // the scheduler stopped before it could answer the rest; a started job runs on
    NotUnderstood,    // the request is none this scheduler reads
};
struct RunAnswer {
    RunAnswerKind kind;
    bool watched;
    bool signaled;
    bool timedOut;
    uint32_t code;
    int64_t milliseconds;
    char signalName[16];            // Ended by a signal: its name, "SIGTERM"; "" otherwise
    char text[kRunAnswerTextSize];  // ends at its NUL
};

// Each writes the whole message into `message` and returns its length; 0
// when it does not fit in `size` (kRequestMessageSize always fits).
size_t MakeRunRequest(const RunRequest& request, char* message, size_t size);
size_t MakeRunAnswer(const RunAnswer& answer, char* message, size_t size);
// True with the parts of a message that the maker above makes, and nothing
// else; false, writing nothing, for any other bytes.
bool ParseRunRequest(const char* message, size_t length, RunRequest* request);
bool ParseRunAnswer(const char* message, size_t length, RunAnswer* answer);

// The entry a command's argument names: a table line by its number as the
// check gives it ("12"), a line of the fleet table by its number after an F
// ("F3"), or a key of the startup list ("Run3"), in any letter case. False
// for anything else.
bool ParseRunTarget(const char* argument, EntryRef* entry);

// The state file, VeskNT.state, beside the log: read at the start of a run
// (a file that cannot be used is set aside, with a line in the log), and
// written whole when the entries' states have changed, at most once a
// second and at the stop, by its name in the program folder held.
#pragma once

#include <cstdint>
#include <string>

#include "scheduler/state_file.h"

inline constexpr char kStateFileName[] = "VeskNT.state";
inline constexpr char kStateTemporaryName[] = "VeskNT.state.new";
inline constexpr char kStateSetAsideName[] = "VeskNT.state.bad";

// What a read of the state file found; `why` says what makes it unusable.
enum class StateRead { Missing, Taken, Unusable, NotAFile };
StateRead ReadStateFile(const char* path, SchedulerRecord* record, StoredStates* states, std::string* why,
                        TrustVerdict* verdict);

// At the start of a run in `directory` (with its trailing separator): the
// states of the last run taken back, or a file that cannot be used set
// aside; this run's start noted, to be written at the first poll.
void BeginStateKeeping(const char* directory);
// The last minute (UTC) that the last run was up for, as its state file
// said: its "up_to", or for a file of a run before it was kept, the minute
// of its stop or else of its last write. False when the file said nothing.
bool LastRunUpTo(int64_t* utcMinute);
// This run is up for `utcMinute` (UTC), its first included: written with
// the file whenever it is written, not on its own. Every start and skip is
// written within a second, so a run cut short by a crash or a power cut
// tells the next at least the minute of its last start, and the minutes it
// did not tell were minutes in which it started nothing.
void NoteMinuteUp(int64_t utcMinute);
// At each poll: the file written when something changed and a second has
// passed since the last write.
void KeepStateWhenDue();
// The pause that ends in time for the next write that is due, at most `pause`.
uint32_t PauseBeforeStateWrite(uint32_t pause);
// After a read of the table: the states of lines no longer in it dropped,
// at the first scan and then at most once an hour.
void PruneStatesWhenDue(const char* content, size_t length);
// After a read of the fleet table: the states of fleet lines no longer in
// it dropped, at the first read and then at most once an hour.
void PruneFleetStatesWhenDue(const char* content, size_t length);
// At the stop: the stop noted and the file written.
void EndStateKeeping();

/*
 * Carries the entries' states from one run to the next through a file that is rewritten whole.
 * BeginStateKeeping comes first: it takes the last run's states back and sets gKeeping, without
 * which nothing is written or pruned. From then on a write is due whenever the version of the
 * entry states differs from the one last written, and the polls space those writes out.
 * EndStateKeeping writes a last time and switches the keeping off. ReadStateFile uses none of this
 * shared state, so it can be called without a run.
 */
#include "scheduler/state_keeping.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/due_minutes.h"
#include "scheduler/guarded_files.h"
#include "scheduler/kept_files.h"
#include "scheduler/log_messages.h"
#include "scheduler/program_folder.h"
#include "scheduler/scheduler_limits.h"

namespace {

// A read of a file being renamed in place finds the old one or the new one;
// on Windows an open may meet the moment of the replacement, and is tried
// again.
constexpr int kStateReadRetries = 10;
constexpr uint32_t kStateReadRetryPauseMs = 10;

bool gKeeping = false;
char gStatePath[kPathSize] = "";
SchedulerRecord gRecord;
// The version of the entry states that the file on disk holds; it moves on only after a write that
// succeeded.
uint64_t gWrittenVersion = 0;
bool gEverWritten = false;
// In elapsed milliseconds, and of meaning only once gEverWritten is true.
int64_t gLastWrite = 0;
// Keeps the log to one line when writes begin to fail and one when they work again.
bool gWriteFailing = false;
bool gPruned = false;
int64_t gLastPruning = 0;
bool gLastRunUpToKnown = false;
// This run's last minute up, put into the record as the file is written.
bool gUpToKnown = false;
int64_t gUpTo = 0;
int64_t gLastRunUpTo = 0;

int64_t MinuteOf(const StateTime& time)
{
    // Rounds down for times before 1970 too, where plain division would round towards zero: -1
    // gives -60 / 60 = -1, and -61 gives -120 / 60 = -2.
    return time.utc >= 0 ? time.utc / 60 : (time.utc - 59) / 60;
}
bool gFleetPruned = false;
int64_t gLastFleetPruning = 0;

bool WriteDue()
{
    return gKeeping && EntryStatesVersion() != gWrittenVersion;
}

void WriteStateFile()
{
    // Taken before the text is made, so that a change noted after this point still counts as
    // unwritten.
    uint64_t version = EntryStatesVersion();
    gRecord.written = StateTimeNow();
    if (gUpToKnown) {
        gRecord.upTo = {gUpTo * 60, OffsetAtMinute(gUpTo), true};
    }
    std::string text = EncodeStateFile(gRecord);
    char reason[256];
    // Noted before the outcome is known, so a failed write also waits out the spacing. As
    // gWrittenVersion then stays behind, the write remains due and is tried again.
    gLastWrite = PlatformElapsedMilliseconds();
    gEverWritten = true;
    if (ReplaceWholeFile(ProgramFolder(), kStateFileName, kStateTemporaryName, FileUse::NewFile, text, reason,
                         sizeof reason)) {
        gWrittenVersion = version;
        if (gWriteFailing) {
            char message[kLogMessageSize];
            std::snprintf(message, sizeof message, kLogStateWritable, gStatePath);
            WriteLog(message);
            gWriteFailing = false;
        }
        return;
    }
    if (!gWriteFailing) {
        char message[kLogMessageSize];
        std::snprintf(message, sizeof message, kLogStateUnwritable, gStatePath, reason);
        WriteLog(message);
        gWriteFailing = true;
    }
}

// A file that cannot be used goes out of the way under another name, so
// that it is neither trusted nor lost.
void SetAside(const char* why)
{
    char setAside[kPathSize];
    char message[kLogMessageSize];
    // The new name is put after the folder part of gStatePath, so that the log shows a full path
    // for it.
    std::snprintf(setAside, sizeof setAside, "%.*s%s", static_cast<int>(PlatformFolderPartLength(gStatePath)),
                  gStatePath, kStateSetAsideName);
    if (PlatformRenameInFolder(ProgramFolder(), kStateFileName, kStateSetAsideName)) {
        std::snprintf(message, sizeof message, kLogStateSetAside, gStatePath, setAside, why);
    } else {
        char reason[256];
        PlatformDescribeError(PlatformLastError(), reason, sizeof reason);
        std::snprintf(message, sizeof message, kLogStateNotSetAside, gStatePath, why, setAside, reason);
    }
    WriteLog(message);
}

}  // namespace

StateRead ReadStateFile(const char* path, SchedulerRecord* record, StoredStates* states, std::string* why,
                        TrustVerdict* verdict)
{
    FileHandle file = OpenFileOfPath(path, FileUse::Snapshot, verdict);
    // At most ten further tries with 10 ms between them, about a tenth of a second in all. Only a
    // file that is held or denied is worth waiting for; a missing one is reported at once.
    for (int retry = 0; file == kNoFile && verdict->trust == Trust::Unopened &&
                        (PlatformErrorMeansHeld(verdict->error) || PlatformErrorMeansDenied(verdict->error)) &&
                        retry < kStateReadRetries;
         ++retry) {
        PlatformPause(kStateReadRetryPauseMs);
        file = OpenFileOfPath(path, FileUse::Snapshot, verdict);
    }
    char text[256];
    if (file == kNoFile) {
        if (verdict->trust == Trust::NotAFile) {
            return StateRead::NotAFile;
        }
        if (PlatformErrorMeansMissing(verdict->error)) {
            return StateRead::Missing;
        }
        char reason[192];
        PlatformDescribeError(verdict->error, reason, sizeof reason);
        std::snprintf(text, sizeof text, kStateUnreadable, reason);
        *why = text;
        return StateRead::Unusable;
    }
    uint64_t size = 0;
    // The size is checked before memory of that size is taken.
    if (!PlatformGetFileSize(file, &size) || size > kMaxStateSize) {
        PlatformCloseFile(file);
        std::snprintf(text, sizeof text, kStateTooLarge, size, kMaxStateSize);
        *why = text;
        return StateRead::Unusable;
    }
    std::string content(static_cast<size_t>(size) + 1, '\0');
    size_t length = 0;
    bool read = PlatformReadFile(file, content.data(), content.size(), &length);
    // Fetched before the file is closed, as closing it may replace the last error.
    uint32_t error = PlatformLastError();
    PlatformCloseFile(file);
    if (!read) {
        char reason[192];
        PlatformDescribeError(error, reason, sizeof reason);
        std::snprintf(text, sizeof text, kStateUnreadable, reason);
        *why = text;
        return StateRead::Unusable;
    }
    // Cut to the bytes really read, so that the zero bytes the buffer was filled with do not reach
    // the parser. An empty file thus becomes an empty text, which is NotJson.
    content.resize(length);
    long long version = 0;
    switch (DecodeStateFile(content, record, states, &version)) {
    case StateFileRead::Taken:
        return StateRead::Taken;
    case StateFileRead::NotJson:
        *why = kStateCutShort;
        break;
    case StateFileRead::Foreign:
        *why = kStateForeign;
        break;
    case StateFileRead::UnknownVersion:
        std::snprintf(text, sizeof text, kStateUnknownVersion, version);
        *why = text;
        break;
    case StateFileRead::Invalid:
        *why = kStateInvalid;
        break;
    }
    return StateRead::Unusable;
}

void BeginStateKeeping(const char* directory)
{
    ForgetEntryStates();
    gKeeping = false;
    gRecord = SchedulerRecord{};
    gEverWritten = false;
    gWriteFailing = false;
    gPruned = false;
    gLastRunUpToKnown = false;
    gUpToKnown = false;
    gFleetPruned = false;
    int length = std::snprintf(gStatePath, sizeof gStatePath, "%s%s", directory, kStateFileName);
    // The longer temporary name must fit behind the same directory as well; sizeof counts its
    // ending zero. On this return gKeeping is still false, so the run goes on without a state
    // file.
    if (length <= 0 || static_cast<size_t>(length) + sizeof kStateTemporaryName >= sizeof gStatePath ||
        ProgramFolder() == kNoFolder) {
        return;  // no room for its names beside the program's files
    }
    gKeeping = true;
    SchedulerRecord record;
    StoredStates states;
    std::string why;
    TrustVerdict verdict;
    switch (ReadStateFile(gStatePath, &record, &states, &why, &verdict)) {
    case StateRead::Taken: {
        // The best witness first: the last minute up, else the stop, else the last write, which is
        // what a run that ended without its stop leaves behind. A stop at 12:34:56 counts as the
        // minute 12:34.
        const StateTime& upTo = record.upTo.set ? record.upTo : record.stopped.set ? record.stopped : record.written;
        gLastRunUpToKnown = upTo.set;
        gLastRunUpTo = MinuteOf(upTo);
        for (auto& [key, state] : states) {
            // Its jobs ran under the last run, which no longer watches them.
            state.running = 0;
            StateOf(key.View()) = std::move(state);
        }
        break;
    }
    case StateRead::Unusable:
        SetAside(why.c_str());
        break;
    // What is not a file is only reported and stays where it is, unlike an unusable file.
    case StateRead::NotAFile:
        SayRefusedKeptFile(GuardedFile::State, gStatePath, verdict);
        break;
    case StateRead::Missing:
        break;
    }
    gRecord.started = StateTimeNow();
    // Taken after the states are back in place, so that restoring them does not itself count as a
    // change. The note that follows then makes the first write due, and with gEverWritten false
    // the first poll makes it without waiting.
    gWrittenVersion = EntryStatesVersion();
    NoteEntryStatesChanged();  // the start itself is news
}

bool LastRunUpTo(int64_t* utcMinute)
{
    *utcMinute = gLastRunUpTo;
    return gLastRunUpToKnown;
}

void NoteMinuteUp(int64_t utcMinute)
{
    gUpTo = utcMinute;
    gUpToKnown = true;
}

void KeepStateWhenDue()
{
    if (WriteDue() && (!gEverWritten || PlatformElapsedMilliseconds() - gLastWrite >= kStateWriteSpacingMs)) {
        WriteStateFile();
    }
}

uint32_t PauseBeforeStateWrite(uint32_t pause)
{
    if (!WriteDue() || !gEverWritten) {
        return pause;
    }
    // With a spacing of 1000 ms and a write 300 ms ago, 700 ms remain: a pause of 5000 is cut to
    // 700, and one of 200 stays. Once the spacing has passed the pause is 0.
    int64_t until = gLastWrite + kStateWriteSpacingMs - PlatformElapsedMilliseconds();
    if (until <= 0) {
        return 0;
    }
    return until < pause ? static_cast<uint32_t>(until) : pause;
}

void PruneStatesWhenDue(const char* content, size_t length)
{
    int64_t now = PlatformElapsedMilliseconds();
    // gPruned lets the first call through whatever the clock says; later ones wait for the
    // spacing.
    if (!gKeeping || (gPruned && now - gLastPruning < kStatePruningSpacingMs)) {
        return;
    }
    gPruned = true;
    gLastPruning = now;
    KeepOnlyLinesOf(content, length);
}

void PruneFleetStatesWhenDue(const char* content, size_t length)
{
    int64_t now = PlatformElapsedMilliseconds();
    // The fleet table has a flag and a time of its own, so that pruning one table does not put off
    // the other.
    if (!gKeeping || (gFleetPruned && now - gLastFleetPruning < kStatePruningSpacingMs)) {
        return;
    }
    gFleetPruned = true;
    gLastFleetPruning = now;
    KeepOnlyFleetLinesOf(content, length);
}

void EndStateKeeping()
{
    // A second call, or one after a run that kept no state, writes nothing.
    if (!gKeeping) {
        return;
    }
    // Its jobs that still run stay so in the file: they ran on at the stop.
    gRecord.stopped = StateTimeNow();
    // Written without regard to the spacing or to whether anything changed, since the time of the
    // stop is itself new.
    WriteStateFile();
    gKeeping = false;
}

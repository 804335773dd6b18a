#include "scheduler/guarded_files.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/log_messages.h"
#include "scheduler/program_folder.h"
#include "scheduler/scheduler_limits.h"

namespace {

// What the last problem with a file was: which line says that it is over.
enum class Problem {
    Refused,     // its rights, or what is in its place: over when it is trusted again
    Unreadable,  // over once it has been read
    Missing,     // the table not there: over once it has been read
};

// The last answer for a file, as a key that differs when the answer does:
// "" while the file may be used.
struct Answer {
    char key[kPathSize + 384];
    Problem problem;
};

Answer gAnswers[8];
char gRefusedRenamedLog[kPathSize] = "";  // the renamed log whose refusal was said last
// The table's lines that cannot be written in the code page, as last said:
// the digest of their numbers and bytes, while there were any.
bool gUnconvertedSaid = false;
uint64_t gUnconvertedDigest = 0;

Answer& AnswerOf(GuardedFile file)
{
    return gAnswers[static_cast<int>(file)];
}

const char* NameOf(GuardedFile file)
{
    switch (file) {
    case GuardedFile::Table:
        return kLogTableName;
    case GuardedFile::Settings:
        return kLogSettingsName;
    case GuardedFile::Log:
        return kLogActivityLogName;
    case GuardedFile::State:
        return kLogStateName;
    case GuardedFile::MetricsFolder:
        return kLogMetricsFolderName;
    case GuardedFile::FleetTable:
        return kLogFleetTableName;
    case GuardedFile::FleetSecret:
        return kLogFleetSecretName;
    case GuardedFile::RenamedLog:
        break;
    }
    return kLogRenamedLogName;
}

const char* ConsequenceOf(GuardedFile file)
{
    switch (file) {
    case GuardedFile::Table:
        return kLogTableNotStarted;
    case GuardedFile::Settings:
        return kLogSettingsNotUsed;
    case GuardedFile::Log:
        return kLogLogLinesLost;
    case GuardedFile::State:
        return kLogStateNotKept;
    case GuardedFile::MetricsFolder:
        return kLogMetricsNotWritten;
    case GuardedFile::FleetTable:
        return kLogTableNotStarted;
    case GuardedFile::FleetSecret:
        return kLogFleetOff;
    case GuardedFile::RenamedLog:
        break;
    }
    return kLogRenamedLogKept;
}

const char* FoundText(NotAFile found)
{
    switch (found) {
    case NotAFile::Link:
        return kLogFoundLink;
    case NotAFile::ReparsePoint:
        return kLogFoundReparsePoint;
    case NotAFile::Folder:
        return kLogFoundFolder;
    case NotAFile::File:
        return kLogFoundFile;
    case NotAFile::Device:
        return kLogFoundDevice;
    case NotAFile::Pipe:
        return kLogFoundPipe;
    case NotAFile::None:
    case NotAFile::Other:
        break;
    }
    return kLogFoundOther;
}

// What the account of an Untrusted verdict may change, as the line says it.
void PlaceText(const TrustVerdict& verdict, char* text, size_t size)
{
    switch (verdict.place) {
    case TrustPlace::Itself:
        std::snprintf(text, size, "%s", kLogChangesItself);
        return;
    case TrustPlace::ItsFolder:
        std::snprintf(text, size, "%s", kLogChangesFolder);
        return;
    case TrustPlace::OtherFolder:
        if (verdict.where[0] == '\0') {
            std::snprintf(text, size, "%s", kLogChangesFolderAbove);
        } else {
            std::snprintf(text, size, kLogChangesOtherFolder, verdict.where);
        }
        return;
    case TrustPlace::Link:
        std::snprintf(text, size, kLogChangesLink, verdict.where);
        return;
    }
}

// Says `message` (a log line, with its line end) when `key` is a new answer.
// Where the log cannot take it, the host's report still does; the log's own
// refusals go to the host alone. A missing table is no fault of the system
// or of its rights (an administrator may take the table away to start
// nothing for a while), and goes to the log alone.
void Say(GuardedFile file, const char* key, Problem problem, uint32_t code, const char* message)
{
    Answer& last = AnswerOf(file);
    if (std::strcmp(last.key, key) == 0) {
        return;
    }
    std::snprintf(last.key, sizeof last.key, "%s", key);
    last.problem = problem;
    if (file != GuardedFile::Log) {
        WriteLog(message);
    }
    // What the scheduler keeps for others to read is no failure of its run.
    if (problem == Problem::Missing || file == GuardedFile::State || file == GuardedFile::MetricsFolder) {
        return;
    }
    char text[kLogMessageSize];
    std::snprintf(text, sizeof text, "%s", message);
    text[std::strcspn(text, "\r\n")] = '\0';
    ReportToHost({kEventProblem, code, {}, 0, text});
}

// The file may be used again: said of the table and the settings when they
// could not be.
void Clear(GuardedFile file, const char* path)
{
    Answer& last = AnswerOf(file);
    if (last.key[0] == '\0') {
        return;
    }
    last.key[0] = '\0';
    if (file == GuardedFile::Log || file == GuardedFile::RenamedLog || file == GuardedFile::State) {
        return;
    }
    char message[kLogMessageSize];
    switch (last.problem) {
    case Problem::Refused:
        std::snprintf(message, sizeof message, kLogFileTrustedAgain, NameOf(file), path);
        break;
    case Problem::Unreadable:
        std::snprintf(message, sizeof message, kLogTableReadable, NameOf(file), path);
        break;
    case Problem::Missing:
        std::snprintf(message, sizeof message, kLogTableBack, path);
        break;
    }
    WriteLog(message);
}

// Says a refusal of what `verdict` found at `path`: another account that
// may change it, or no plain file. False for any other verdict.
bool SayRefusal(GuardedFile file, const char* path, const TrustVerdict& verdict)
{
    char key[sizeof Answer::key];
    char message[kLogMessageSize];
    if (verdict.trust == Trust::Untrusted) {
        char place[kPathSize + 64];
        PlaceText(verdict, place, sizeof place);
        char account[sizeof verdict.account + sizeof kLogAccountUnconfirmed];
        std::snprintf(account, sizeof account, verdict.unconfirmed ? kLogAccountUnconfirmed : "%s", verdict.account);
        std::snprintf(key, sizeof key, "untrusted %s %d %d %d %s %s", verdict.identity, static_cast<int>(verdict.place),
                      verdict.unconfirmed ? 1 : 0, verdict.ownAccount ? 1 : 0, verdict.where, path);
        std::snprintf(message, sizeof message, verdict.ownAccount ? kLogFileUntrustedByOwnAccount : kLogFileUntrusted,
                      NameOf(file), path, account, place, ConsequenceOf(file));
        Say(file, key, Problem::Refused, kUntrustedFileCode, message);
        return true;
    }
    if (verdict.trust == Trust::NotAFile) {
        std::snprintf(key, sizeof key, "not a file %d %s", static_cast<int>(verdict.found), path);
        std::snprintf(message, sizeof message, kLogFileNotAFile, NameOf(file), path, FoundText(verdict.found),
                      ConsequenceOf(file));
        Say(file, key, Problem::Refused, kUntrustedFileCode, message);
        return true;
    }
    return false;
}

}  // namespace

void ForgetFileVerdicts()
{
    for (Answer& answer : gAnswers) {
        answer = {};
    }
    gRefusedRenamedLog[0] = '\0';
    gUnconvertedSaid = false;
}

bool MayUseFile(GuardedFile file, const char* path, const TrustVerdict& verdict)
{
    switch (verdict.trust) {
    case Trust::Trusted:
        if (AnswerOf(file).problem == Problem::Refused) {
            Clear(file, path);
        }
        return true;
    case Trust::Untrusted:
    case Trust::NotAFile:
        SayRefusal(file, path, verdict);
        return false;
    case Trust::Unopened:
        // Nothing there is nothing to use; a settings file that cannot be
        // opened reads as one without keys, as ever.
        if ((file == GuardedFile::Table || file == GuardedFile::FleetTable) &&
            !PlatformErrorMeansMissing(verdict.error)) {
            NoteTableUnreadable(path, verdict.error, file);
        } else if (file == GuardedFile::Table) {
            char message[kLogMessageSize];
            std::snprintf(message, sizeof message, kLogTableMissing, path);
            Say(GuardedFile::Table, "missing", Problem::Missing, verdict.error, message);
        }
        return false;
    case Trust::Unreadable: {
        char reason[256];
        PlatformDescribeError(verdict.error, reason, sizeof reason);
        char key[32];
        std::snprintf(key, sizeof key, "rights %u", verdict.error);
        char message[kLogMessageSize];
        std::snprintf(message, sizeof message, kLogFileRightsUnreadable, NameOf(file), path, reason,
                      ConsequenceOf(file));
        Say(file, key, Problem::Refused, verdict.error, message);
        return false;
    }
    }
    return false;
}

bool SayRefusedKeptFile(GuardedFile file, const char* path, const TrustVerdict& verdict)
{
    if (SayRefusal(file, path, verdict)) {
        return true;
    }
    Clear(file, path);
    return false;
}

void NoteTableUnreadable(const char* path, uint32_t code, GuardedFile file)
{
    char reason[256];
    PlatformDescribeError(code, reason, sizeof reason);
    char key[32];
    std::snprintf(key, sizeof key, "unreadable %u", code);
    char message[kLogMessageSize];
    std::snprintf(message, sizeof message, kLogTableUnreadable, NameOf(file), path, reason);
    Say(file, key, Problem::Unreadable, code, message);
}

void NoteTableRead(const char* path, GuardedFile file)
{
    if (AnswerOf(file).problem != Problem::Refused) {
        Clear(file, path);
    }
}

void NoteUnconvertedLines(const char* path, const uint32_t* numbers, size_t count, uint64_t digest)
{
    if (count == 0) {
        gUnconvertedSaid = false;
        return;
    }
    if (gUnconvertedSaid && gUnconvertedDigest == digest) {
        return;
    }
    gUnconvertedSaid = true;
    gUnconvertedDigest = digest;
    char message[kLogMessageSize];
    size_t said = count < kUnconvertedLinesSaid ? count : kUnconvertedLinesSaid;
    for (size_t i = 0; i < said; ++i) {
        std::snprintf(message, sizeof message, kLogLineNotConverted, numbers[i], path, PlatformCodePageName());
        WriteLog(message);
    }
    if (count > said) {
        std::snprintf(message, sizeof message, kLogMoreLinesNotConverted, static_cast<unsigned>(count - said), path);
        WriteLog(message);
    }
}

FileHandle OpenActivityLog(const char* path)
{
    TrustVerdict verdict;
    FileHandle log = OpenFileOfPath(path, FileUse::Log, &verdict);
    if (log != kNoFile) {
        Clear(GuardedFile::Log, path);
    } else {
        SayRefusal(GuardedFile::Log, path, verdict);
    }
    return log;
}

RenamedLog FindRenamedLog(const char* path)
{
    TrustVerdict verdict;
    FileHandle renamed = OpenFileOfPath(path, FileUse::RotatedLog, &verdict);
    bool missing = verdict.trust == Trust::Unopened && PlatformErrorMeansMissing(verdict.error);
    if (renamed != kNoFile || missing) {
        // The name refused before holds a plain file again, or nothing.
        if (std::strcmp(gRefusedRenamedLog, path) == 0) {
            Clear(GuardedFile::RenamedLog, path);
            gRefusedRenamedLog[0] = '\0';
        }
        if (renamed != kNoFile) {
            PlatformCloseFile(renamed);
        }
        return missing ? RenamedLog::Missing : RenamedLog::Found;
    }
    if (SayRefusal(GuardedFile::RenamedLog, path, verdict)) {
        std::snprintf(gRefusedRenamedLog, sizeof gRefusedRenamedLog, "%s", path);
    }
    return RenamedLog::Refused;
}

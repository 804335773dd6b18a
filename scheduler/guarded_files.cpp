#include "scheduler/guarded_files.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "scheduler/activity_log.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"

namespace {

// The last answer for a file, as a key that differs when the answer does:
// "" while the file may be used.
struct Answer {
    char key[256];
    bool unreadable;  // ... the last problem was one of reading, not of rights
};

Answer gAnswers[2];

Answer& AnswerOf(GuardedFile file)
{
    return gAnswers[file == GuardedFile::Table ? 0 : 1];
}

const char* NameOf(GuardedFile file)
{
    return file == GuardedFile::Table ? kLogTableName : kLogSettingsName;
}

const char* ConsequenceOf(GuardedFile file)
{
    return file == GuardedFile::Table ? kLogTableNotStarted : kLogSettingsNotUsed;
}

// Says `message` (a log line, with its line end) when `key` is a new answer.
// Where the log cannot take it, the host's report still does.
void Say(GuardedFile file, const char* key, bool unreadable, uint32_t code, const char* message)
{
    Answer& last = AnswerOf(file);
    if (std::strcmp(last.key, key) == 0) {
        return;
    }
    std::snprintf(last.key, sizeof last.key, "%s", key);
    last.unreadable = unreadable;
    WriteLog(message);
    char text[kLogMessageSize];
    std::snprintf(text, sizeof text, "%s", message);
    text[std::strcspn(text, "\r\n")] = '\0';
    ReportToHost({kEventProblem, code, {}, 0, text});
}

// The file may be used again: said when it was not.
void Clear(GuardedFile file, const char* path)
{
    Answer& last = AnswerOf(file);
    if (last.key[0] == '\0') {
        return;
    }
    last.key[0] = '\0';
    char message[kLogMessageSize];
    if (last.unreadable) {
        std::snprintf(message, sizeof message, kLogTableReadable, path);
    } else {
        std::snprintf(message, sizeof message, kLogFileTrustedAgain, NameOf(file), path);
    }
    WriteLog(message);
}

}  // namespace

void ForgetFileVerdicts()
{
    for (Answer& answer : gAnswers) {
        answer = {};
    }
}

bool MayUseFile(GuardedFile file, const char* path)
{
    TrustVerdict verdict;
    PlatformJudgeFile(path, &verdict);
    char key[256];
    char message[kLogMessageSize];
    switch (verdict.trust) {
    case Trust::Trusted:
        if (!AnswerOf(file).unreadable) {
            Clear(file, path);
        }
        return true;
    case Trust::Untrusted:
        std::snprintf(key, sizeof key, "untrusted %s %d", verdict.identity, verdict.byFolder ? 1 : 0);
        std::snprintf(message, sizeof message, kLogFileUntrusted, NameOf(file), path, verdict.account,
                      verdict.byFolder ? kLogChangesFolder : kLogChangesItself, ConsequenceOf(file));
        Say(file, key, false, kUntrustedFileCode, message);
        return false;
    case Trust::Unreadable:
        if (PlatformErrorMeansMissing(verdict.error)) {
            return true;  // nothing there to use
        }
        char reason[256];
        PlatformDescribeError(verdict.error, reason, sizeof reason);
        std::snprintf(key, sizeof key, "rights %u", verdict.error);
        std::snprintf(message, sizeof message, kLogFileRightsUnreadable, NameOf(file), path, reason,
                      ConsequenceOf(file));
        Say(file, key, false, verdict.error, message);
        return false;
    }
    return false;
}

void NoteTableUnreadable(const char* path, uint32_t code)
{
    char reason[256];
    PlatformDescribeError(code, reason, sizeof reason);
    char key[32];
    std::snprintf(key, sizeof key, "unreadable %u", code);
    char message[kLogMessageSize];
    std::snprintf(message, sizeof message, kLogTableUnreadable, path, reason);
    Say(GuardedFile::Table, key, true, code, message);
}

void NoteTableRead(const char* path)
{
    if (AnswerOf(GuardedFile::Table).unreadable) {
        Clear(GuardedFile::Table, path);
    }
}

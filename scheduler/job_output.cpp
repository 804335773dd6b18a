#include "scheduler/job_output.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "scheduler/activity_log.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"

namespace {

// The folder of job output, as a full path; "" without one.
std::string gOutputFolder;
char gOutputSeparator = '/';
uint64_t gMaxBytes = 0;
uint32_t gKeep = 0;
// A path that leaves no room for the names of the files: no output is kept
// in it for the run, and that was said at its start.
bool gOutputFolderTooLong = false;
// Its problem, said once until a file can be made in it again, and the line
// that says it, to follow the launch report.
bool gOutputFailing = false;
// Made or found, and judged, by a start of the minute judged last; made and
// judged again after a problem, and at the first start of each minute.
bool gOutputFolderReady = false;
uint64_t gJudgedMinute = 0;
std::string gOutputProblem;

// The folder of section Jobs' Output.
void ResolveOutputFolder(const char* setting)
{
    gOutputFolder = FolderOfSetting(setting);
    gOutputSeparator = gOutputFolder.find('\\') != std::string::npos ? '\\' : '/';
}

// Whether the path of every file the folder may get stays within what the
// system takes; else that is said, once.
bool LeavesRoomForNames()
{
    char longest[64];
    if (!MakeOutputFileName(kLongestOutputFileName, longest, sizeof longest)) {
        return false;
    }
    if (gOutputFolder.size() + 1 + std::strlen(longest) <= PlatformLongestPath()) {
        return true;
    }
    char message[sizeof kLogOutputFolderTooLong + kJobPathValueSize + kPathSize + sizeof longest + 24];
    std::snprintf(message, sizeof message, kLogOutputFolderTooLong, gOutputFolder.c_str(), longest,
                  PlatformLongestPath());
    WriteLog(message);
    return false;
}

// Nothing said or known of the folder.
void ForgetOutputState()
{
    gOutputFolderTooLong = false;
    gOutputFailing = false;
    gOutputFolderReady = false;
    gJudgedMinute = 0;
    gOutputProblem.clear();
}

const char* FoundText(NotAFile found)
{
    switch (found) {
    case NotAFile::Link:
        return kLogFoundLink;
    case NotAFile::ReparsePoint:
        return kLogFoundReparsePoint;
    case NotAFile::File:
    case NotAFile::None:
        return kLogFoundFile;
    case NotAFile::Folder:
        return kLogFoundFolder;
    case NotAFile::Device:
        return kLogFoundDevice;
    case NotAFile::Pipe:
        return kLogFoundPipe;
    case NotAFile::Other:
        break;
    }
    return kLogFoundOther;
}

// Why the folder is refused, as the line says it.
void DescribeRefusal(const TrustVerdict& verdict, char* reason, size_t size)
{
    char code[256];
    switch (verdict.trust) {
    case Trust::Untrusted: {
        char place[kPathSize + 64];
        if (verdict.place == TrustPlace::Itself || verdict.place == TrustPlace::ItsFolder) {
            std::snprintf(place, sizeof place, "%s", kLogChangesItself);
        } else if (verdict.where[0] != '\0') {
            std::snprintf(place, sizeof place, kLogChangesOtherFolder, verdict.where);
        } else {
            std::snprintf(place, sizeof place, "%s", kLogChangesFolderAbove);
        }
        char account[sizeof verdict.account + sizeof kLogAccountUnconfirmed];
        std::snprintf(account, sizeof account, verdict.unconfirmed ? kLogAccountUnconfirmed : "%s", verdict.account);
        std::snprintf(reason, size, kLogOutputFolderUntrusted, account, place);
        return;
    }
    case Trust::NotAFile:
        std::snprintf(reason, size, kLogOutputFolderNotAFolder, FoundText(verdict.found));
        return;
    case Trust::Unreadable:
        PlatformDescribeError(verdict.error, code, sizeof code);
        std::snprintf(reason, size, kLogOutputFolderRightsUnreadable, code);
        return;
    case Trust::Trusted:
    case Trust::Unopened:
        break;
    }
    PlatformDescribeError(verdict.error, reason, size);
}

// A folder refused or not to be had, noted once until a file can be made
// in it again.
void NoteOutputRefusal(const TrustVerdict& verdict)
{
    if (gOutputFailing) {
        return;
    }
    gOutputFailing = true;
    char reason[sizeof verdict.account + sizeof kLogAccountUnconfirmed + kPathSize + 256];
    DescribeRefusal(verdict, reason, sizeof reason);
    char message[sizeof kLogOutputUnavailable + kJobPathValueSize + kPathSize + sizeof reason];
    std::snprintf(message, sizeof message, kLogOutputUnavailable, gOutputFolder.c_str(), reason);
    gOutputProblem = message;
}

// A write that failed since the last was told, with its file.
void SayWriteFailure()
{
    OutputWriteFailure failure;
    if (!PlatformTakeOutputWriteFailure(&failure)) {
        return;
    }
    char reason[256];
    PlatformDescribeError(failure.error, reason, sizeof reason);
    char message[sizeof kLogOutputWriteFailed + sizeof failure.file + sizeof reason];
    std::snprintf(message, sizeof message, kLogOutputWriteFailed, failure.file, reason);
    WriteLog(message);
}

}  // namespace

std::string FolderOfSetting(const char* setting)
{
    std::string folder;
    if (setting[0] == '\0') {
        return folder;
    }
    if (PlatformIsFullPath(setting)) {
        folder = setting;
    } else {
        char directory[kPathSize];
        if (!PlatformProgramDirectory(directory, sizeof directory)) {
            return folder;
        }
        folder = std::string(directory) + setting;
    }
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder;
}

void BeginJobOutput(const JobSettings& settings)
{
    ForgetOutputState();
    ResolveOutputFolder(settings.output);
    gMaxBytes = static_cast<uint64_t>(settings.outputMaxKB) * 1024;
    gKeep = settings.outputKeep;
    gOutputFolderTooLong = !gOutputFolder.empty() && !LeavesRoomForNames();
}

bool ChooseOutputFile(const EntryRef& entry, OutputCapture* capture)
{
    if (gOutputFolder.empty() || gOutputFolderTooLong) {
        return false;
    }
    ClockReading now;
    PlatformReadClock(&now);
    OutputFileName parts{static_cast<uint32_t>(now.local.tm_year + 1900),
                         static_cast<uint32_t>(now.local.tm_mon + 1),
                         static_cast<uint32_t>(now.local.tm_mday),
                         static_cast<uint32_t>(now.local.tm_hour),
                         static_cast<uint32_t>(now.local.tm_min),
                         entry,
                         kOutputFirstCopy};
    char name[64];
    if (!MakeOutputFileName(parts, name, sizeof name)) {
        return false;  // no clock gives such a minute
    }
    // The folder as it is now, once a minute: another may be in its place,
    // or its rights may have changed.
    uint64_t minute =
        (((static_cast<uint64_t>(parts.year) * 100 + parts.month) * 100 + parts.day) * 100 + parts.hour) * 100 +
        parts.minute;
    if (!gOutputFolderReady || minute != gJudgedMinute) {
        TrustVerdict verdict;
        if (!PlatformPrepareOutputFolder(gOutputFolder.c_str(), &verdict)) {
            gOutputFolderReady = false;
            NoteOutputRefusal(verdict);
            return false;
        }
        gOutputFolderReady = true;
        gJudgedMinute = minute;
    }
    std::snprintf(capture->path, sizeof capture->path, "%s%c%s", gOutputFolder.c_str(), gOutputSeparator, name);
    capture->maxBytes = gMaxBytes;
    capture->keep = gKeep;
    return true;
}

void NoteOutputProblem(uint32_t code)
{
    TrustVerdict verdict;
    verdict.trust = Trust::Unopened;
    verdict.error = code;
    NoteOutputRefusal(verdict);
}

void SayOutputProblem()
{
    if (!gOutputProblem.empty()) {
        WriteLog(gOutputProblem.c_str());
        gOutputProblem.clear();
    }
    SayWriteFailure();
}

void TakeOutputOfOutcome(const JobOutcome& outcome)
{
    if (outcome.outputError != 0) {
        gOutputFolderReady = false;  // taken away, or made unwritable: made again if it can be
        NoteOutputProblem(outcome.outputError);
    } else if (outcome.output) {
        gOutputFailing = false;  // a file could be made: the next problem is news
    }
    SayOutputProblem();
}

void EndJobOutput()
{
    ForgetOutputState();
    gOutputFolder.clear();
}

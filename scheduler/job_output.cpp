#include "scheduler/job_output.h"

#include <cstdio>
#include <string>

#include "scheduler/activity_log.h"
#include "scheduler/log_messages.h"

namespace {

// The folder of job output, as a full path; "" without one.
std::string gOutputFolder;
char gOutputSeparator = '/';
uint64_t gMaxBytes = 0;
uint32_t gKeep = 0;
// Its problem, said once until a file can be made in it again, and the line
// that says it, to follow the launch report.
bool gOutputFailing = false;
// Made or found by the last start; looked at again after a problem.
bool gOutputFolderReady = false;
std::string gOutputProblem;

// The folder of section Jobs' Output.
void ResolveOutputFolder(const char* setting)
{
    gOutputFolder = FolderOfSetting(setting);
    gOutputSeparator = gOutputFolder.find('\\') != std::string::npos ? '\\' : '/';
}

// Nothing said or known of the folder.
void ForgetOutputState()
{
    gOutputFailing = false;
    gOutputFolderReady = false;
    gOutputProblem.clear();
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
}

bool ChooseOutputFile(const EntryRef& entry, OutputCapture* capture)
{
    if (gOutputFolder.empty()) {
        return false;
    }
    if (!gOutputFolderReady && !PlatformPrepareOutputFolder(gOutputFolder.c_str())) {
        NoteOutputProblem(PlatformLastError());
        return false;
    }
    gOutputFolderReady = true;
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
    std::snprintf(capture->path, sizeof capture->path, "%s%c%s", gOutputFolder.c_str(), gOutputSeparator, name);
    capture->maxBytes = gMaxBytes;
    capture->keep = gKeep;
    return true;
}

void NoteOutputProblem(uint32_t code)
{
    if (gOutputFailing) {
        return;
    }
    gOutputFailing = true;
    char reason[256];
    PlatformDescribeError(code, reason, sizeof reason);
    char message[sizeof kLogOutputUnavailable + kPathSize + sizeof reason];
    std::snprintf(message, sizeof message, kLogOutputUnavailable, gOutputFolder.c_str(), reason);
    gOutputProblem = message;
}

void SayOutputProblem()
{
    if (!gOutputProblem.empty()) {
        WriteLog(gOutputProblem.c_str());
        gOutputProblem.clear();
    }
}

void TakeOutputOfOutcome(const JobOutcome& outcome)
{
    if (outcome.outputError != 0) {
        gOutputFolderReady = false;  // taken away, or made unwritable: made again if it can be
        NoteOutputProblem(outcome.outputError);
        SayOutputProblem();
    } else if (outcome.output) {
        gOutputFailing = false;  // a file could be made: the next problem is news
    }
}

void EndJobOutput()
{
    ForgetOutputState();
    gOutputFolder.clear();
}

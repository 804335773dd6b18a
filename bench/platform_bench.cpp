// The platform for the scan benchmark: the table from memory, the activity log
// and launches counted, not performed, and every allocation counted, so that
// the figures are the scheduler's own.
#include "bench/platform_bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "platform/http.h"
#include "platform/platform.h"

namespace bench {
std::string gTable;
long gLaunches = 0;
long gLogBytes = 0;
long gAllocations = 0;
}  // namespace bench

void* operator new(size_t size)
{
    ++bench::gAllocations;
    if (void* memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    ++bench::gAllocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept
{
    std::free(memory);
}

namespace {
constexpr FileHandle kTableHandle = 1;
constexpr FileHandle kLogHandle = 2;
}  // namespace

void PlatformReadClock(ClockReading* reading)
{
    std::memset(reading, 0, sizeof *reading);
    reading->local.tm_year = 126;
    reading->local.tm_mday = 22;
    reading->local.tm_hour = 10;
    reading->local.tm_min = 7;
    reading->utcSeconds = 1797934020;  // 2026-12-22 10:07 UTC
}
void PlatformPause(uint32_t) {}
void PlatformWakePause() {}
bool PlatformWatchClock(ClockNotices)
{
    return true;
}
void PlatformClockWasSet() {}
bool PlatformPauseUntilNextMinute(const ClockReading&, uint32_t, uint32_t)
{
    return false;
}
// A machine without a name the benchmarks need: the spread is off in them.
bool PlatformMachineName(char* buffer, size_t size)
{
    if (size > 0) {
        buffer[0] = '\0';
    }
    return false;
}
// The C library's zone (TZ), as natively: the rule's lookups cost what they
// cost in a real zone with daylight saving.
bool PlatformZoneOffsetAt(int64_t utcSeconds, int32_t* offsetMinutes)
{
    time_t seconds = static_cast<time_t>(utcSeconds);
    std::tm local;
    if (localtime_r(&seconds, &local) == nullptr) {
        return false;
    }
    *offsetMinutes = static_cast<int32_t>(local.tm_gmtoff / 60);
    return true;
}
// One folder, which is every folder; the table and the log in it, always
// trusted.
FolderHandle PlatformOpenFolder(const char*, NotAFile* found)
{
    *found = NotAFile::None;
    return 1;
}
// The metrics' folder: no metrics are kept in the benchmarks.
FolderHandle PlatformOpenOwnFolder(const char*, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    verdict->trust = Trust::Unopened;
    return kNoFolder;
}
void PlatformCloseFolder(FolderHandle) {}
const char* PlatformFolderPath(FolderHandle)
{
    return "";
}
bool PlatformSameFolder(FolderHandle, FolderHandle)
{
    return true;
}
bool PlatformFolderStillAt(const char*, FolderHandle)
{
    return true;
}
void PlatformJudgeFolder(FolderHandle, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
}
size_t PlatformFolderPartLength(const char*)
{
    return 0;
}
FileHandle PlatformOpenInFolder(FolderHandle, const char*, FileUse use, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    return use == FileUse::Table ? kTableHandle : kLogHandle;
}
void PlatformWriteFile(FileHandle, const char*, size_t length)
{
    bench::gLogBytes += static_cast<long>(length);
}
bool PlatformGetFileSize(FileHandle, uint64_t* size)
{
    *size = bench::gTable.size();
    return true;
}
bool PlatformReadFile(FileHandle, char* buffer, size_t capacity, size_t* length)
{
    *length = bench::gTable.size() < capacity ? bench::gTable.size() : capacity;
    std::memcpy(buffer, bench::gTable.data(), *length);
    return true;
}
bool PlatformReadFileAt(FileHandle, uint64_t offset, char* buffer, size_t capacity, size_t* length)
{
    size_t from = offset < bench::gTable.size() ? static_cast<size_t>(offset) : bench::gTable.size();
    *length = bench::gTable.size() - from < capacity ? bench::gTable.size() - from : capacity;
    std::memcpy(buffer, bench::gTable.data() + from, *length);
    return true;
}
void PlatformCloseFile(FileHandle) {}
bool PlatformOpenSettings(FileHandle, const char*, uint64_t, SettingsHandle* settings, uint64_t*)
{
    *settings = 0;
    return true;
}
uint32_t PlatformReadProfileString(SettingsHandle, const char*, const char*, const char* defaultValue, char* buffer,
                                   uint32_t size)
{
    std::strncpy(buffer, defaultValue, size);
    return 0;
}
uint32_t PlatformReadProfileRawString(SettingsHandle, const char*, const char*, char* buffer, uint32_t)
{
    buffer[0] = '\0';
    return 0;
}
void PlatformCloseSettings(SettingsHandle) {}
// The scans measured watch no job: a start is a start, and no job ends.
StartResult PlatformStartProcess(const char*, Supervision, OutputCapture*, ProgramCandidates*, StartedJob* job)
{
    *job = {kNoJob, false, false, 0};
    ++bench::gLaunches;
    return StartResult::Started;
}
bool PlatformTakeJobOutcome(JobOutcome*)
{
    return false;
}
bool PlatformTakeReleasedOutput(ReleasedOutput*)
{
    return false;
}
void PlatformEndJob(JobId, bool) {}
void PlatformForgetJobs() {}
// The log is never kept within a size here.
bool PlatformRenameInFolder(FolderHandle, const char*, const char*)
{
    return false;
}
bool PlatformRemoveInFolder(FolderHandle, const char*)
{
    return false;
}
bool PlatformIsFullPath(const char*)
{
    return true;
}
bool PlatformPrepareOutputFolder(const char*, TrustVerdict*)
{
    return false;
}
// The benchmark keeps no metrics: no folder of its own is ever had.
FolderHandle PlatformOpenOwnFolder(const char*, TrustVerdict* verdict)
{
    *verdict = TrustVerdict{};
    verdict->trust = Trust::Unopened;
    return kNoFolder;
}
bool PlatformResumedSinceLastLook()
{
    return false;
}
void PlatformMachineResumed() {}
bool PlatformTakeOutputWriteFailure(OutputWriteFailure*)
{
    return false;
}
size_t PlatformLongestPath()
{
    return kPathSize - 1;
}
int64_t PlatformElapsedMilliseconds()
{
    return 0;
}
uint32_t PlatformReadProfileKeyNames(SettingsHandle, const char*, char* buffer, uint32_t)
{
    buffer[0] = '\0';
    return 0;
}
void PlatformResolveProgram(const char*, ProgramResolution* resolution)
{
    resolution->candidates.count = 1;
    resolution->problem = ProgramProblem::None;
    resolution->rebuilt = false;
}
bool PlatformProgramDirectory(char* buffer, size_t)
{
    buffer[0] = '\0';
    return true;
}
bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction)
{
    return true;
}
// No one asks for a start now: the endpoint is had, and no request waits.
bool PlatformListenForRequests(FolderHandle)
{
    return true;
}
bool PlatformKeepListening(FolderHandle)
{
    return true;
}
void PlatformStopListening() {}
bool PlatformTakeRequest(Request*)
{
    return false;
}
bool PlatformAnswerRequest(RequestId, const char*, size_t)
{
    return false;
}
void PlatformEndRequest(RequestId) {}
DirectoryLock PlatformLockProgramDirectory(FolderHandle)
{
    return DirectoryLock::Taken;
}
bool PlatformLockStillHeld(FolderHandle)
{
    return true;
}
uint32_t PlatformLastError()
{
    return 0;
}
bool PlatformErrorMeansMissing(uint32_t)
{
    return false;
}
bool PlatformErrorMeansHeld(uint32_t)
{
    return false;
}
bool PlatformErrorMeansDenied(uint32_t)
{
    return false;
}
bool PlatformErrorMeansNotAFile(uint32_t)
{
    return false;
}
void PlatformDescribeError(uint32_t, char* text, size_t size)
{
    std::snprintf(text, size, "no error");
}
void PlatformUnlockProgramDirectory() {}
bool PlatformConsoleShowsHighBytes()
{
    return true;
}
// The scan measured here runs no fleet: no worker, no store.
bool PlatformHandToWorker(WorkPiece, void*)
{
    return false;
}
void PlatformEndWorker(WorkPiece) {}
void PlatformWakePauseOnce() {}
bool PlatformHttpTlsByFiles()
{
    return true;
}
bool PlatformHttpPost(const HttpRequest&, HttpAnswer* answer)
{
    answer->failure = HttpFailure::Failed;
    answer->error = 0;
    std::snprintf(answer->errorText, sizeof answer->errorText, "no store in the benchmark");
    return false;
}
size_t PlatformSystemTextToUtf8(const char* text, size_t length, char* utf8)
{
    std::memcpy(utf8, text, length);
    utf8[length] = '\0';
    return length;
}

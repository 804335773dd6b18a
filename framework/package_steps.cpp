// The steps of the installer package, which runs them as LocalSystem and
// fails the installation on an exit status other than 0; the help text
// names none of them. An upgrade stops the service before the older product
// is removed and starts it again once the newer one is in place, and never
// deletes it: its start type, account and failure actions stay as they were.
// Between the two, a note in the program directory says what the service
// was doing, and tells the older product's removal to leave it registered
// where the installer does not say that it is an upgrade (Wine's does not).
#include <cstdio>
#include <cstring>

#include "framework/messages.h"
#include "framework/service_commands.h"
#include "framework/service_names.h"
#include "framework/service_registration.h"

namespace {

constexpr char kNoteFileName[] = "VeskNT.upgrade";
constexpr char kNoteSection[] = "Upgrade";
constexpr char kNoteRunning[] = "Running";
constexpr char kNoteStartType[] = "StartType";
// A note older than this is of an upgrade that failed, and counts no more.
constexpr uint64_t kNoteLifetime = 10ull * 60 * 10000000;  // ten minutes, in 100 ns

bool NotePath(const char* directory, char (&path)[kPathSize])
{
    int length = std::snprintf(path, sizeof path, "%s%s", directory, kNoteFileName);
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

// The note in the program's own directory; false when there is none.
bool OwnNotePath(char (&path)[kPathSize])
{
    char directory[kPathSize];
    return PlatformProgramDirectory(directory, sizeof directory) && NotePath(directory, path) &&
           GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool NoteIsFresh(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &attributes)) {
        return false;
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& time) {
        return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    };
    uint64_t written = ticks(attributes.ftLastWriteTime);
    return ticks(now) >= written && ticks(now) - written < kNoteLifetime;
}

}  // namespace

int PreparePackageUpgrade(const char* program)
{
    // The note goes beside the program that the package installs.
    char directory[kPathSize];
    char note[kPathSize];
    const char* name = program != nullptr ? std::strrchr(program, '\\') : nullptr;
    if (name == nullptr || static_cast<size_t>(name + 1 - program) >= sizeof directory) {
        return ERROR_BAD_ARGUMENTS;
    }
    std::memcpy(directory, program, static_cast<size_t>(name + 1 - program));
    directory[name + 1 - program] = '\0';
    if (!NotePath(directory, note)) {
        return ERROR_BAD_ARGUMENTS;
    }
    DWORD result = NO_ERROR;
    SC_HANDLE manager = OpenServiceManager(&result);
    if (manager == nullptr) {
        return result;
    }
    SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_STOP);
    if (service == nullptr) {
        // Nothing registered: nothing to keep.
        result = GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? NO_ERROR : ReportFailure(kConsoleOpenServiceFailed);
        CloseServiceHandle(manager);
        return result;
    }
    RegisteredService registered;
    ReadRegistration(service, program, &registered);
    SERVICE_STATUS status;
    if (registered.registration == Registration::ForAnother) {
        // Not the package's to stop: the upgrade fails before anything changes.
        Print(kConsoleRegisteredForAnother, kServiceName, registered.commandLine);
        result = ERROR_SERVICE_EXISTS;
    } else if (registered.registration == Registration::Unreadable) {
        result = registered.error;
    } else if (!QueryServiceStatus(service, &status)) {
        result = ReportFailure(kConsoleQueryServiceStatusFailed);
    } else {
        bool running = status.dwCurrentState != SERVICE_STOPPED;
        char startType[16];
        std::snprintf(startType, sizeof startType, "%lu", static_cast<unsigned long>(registered.startType));
        if (!WritePrivateProfileStringA(kNoteSection, kNoteRunning, running ? "1" : "0", note) ||
            !WritePrivateProfileStringA(kNoteSection, kNoteStartType, startType, note)) {
            result = ReportFailure(kConsoleNoteNotWritten);
        } else if (running && StopAndWait(service) == StopWait::FailedToStop) {
            result = ERROR_SERVICE_REQUEST_TIMEOUT;
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

int RemoveForPackage()
{
    char note[kPathSize];
    if (OwnNotePath(note) && NoteIsFresh(note)) {
        Print(kConsoleKeptForUpgrade, kDisplayName);
        return NO_ERROR;
    }
    return RemoveService();
}

int FinishPackageInstall()
{
    DWORD result = NO_ERROR;
    SC_HANDLE manager = OpenServiceManager(&result);
    if (manager == nullptr) {
        return result;
    }
    RegisteredService registered;
    SC_HANDLE service = OpenOwnService(manager, SERVICE_CHANGE_CONFIG | SERVICE_START, &result, &registered);
    if (service == nullptr) {
        CloseServiceHandle(manager);
        return result;
    }
    char note[kPathSize];
    bool upgrade = OwnNotePath(note);
    // A service that the older product's removal deleted after all (an older
    // package's rule) is registered anew: it gets its start type back.
    UINT startType = upgrade ? GetPrivateProfileIntA(kNoteSection, kNoteStartType, registered.startType, note)
                             : registered.startType;
    if (startType != registered.startType && startType <= SERVICE_DISABLED) {
        if (ChangeServiceConfigA(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr)) {
            Print(kConsoleStartTypeRestored, kDisplayName);
        } else {
            result = ReportFailure(kConsoleChangeServiceConfigFailed);
        }
    }
    if (SetFailureActionsWhereNone(service)) {
        Print(kConsoleRestartsAfterFailure, kDisplayName);
    }
    if (upgrade && GetPrivateProfileIntA(kNoteSection, kNoteRunning, 0, note) == 1) {
        if (StartServiceA(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) {
            Print(kConsoleStarted, kDisplayName);
        } else {
            result = ReportFailure(kConsoleStartServiceFailed);
        }
    }
    if (upgrade) {
        DeleteFileA(note);
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

#include "framework/service_registration.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/messages.h"
#include "framework/service_names.h"
#include "framework/service_status.h"

namespace {

constexpr DWORD kStopPollMs = 1000;
constexpr int kLongestStopWaitSeconds = 60;

// A day, and a minute, as the services console offers them.
constexpr DWORD kFailureCountResetSeconds = 24 * 60 * 60;
constexpr DWORD kRestartDelayMs = 60 * 1000;

// The program of a registered command line: the quoted path, or the line up
// to its first blank.
void ProgramOf(const char* commandLine, char (&program)[kPathSize])
{
    const char* begin = commandLine;
    const char* end;
    if (*begin == '"') {
        ++begin;
        end = std::strchr(begin, '"');
    } else {
        end = std::strchr(begin, ' ');
    }
    size_t length = end != nullptr ? static_cast<size_t>(end - begin) : std::strlen(begin);
    if (length >= kPathSize) {
        length = 0;  // no path of ours is that long
    }
    std::memcpy(program, begin, length);
    program[length] = '\0';
}

}  // namespace

void CanonicalPath(const char* path, char (&canonical)[kPathSize])
{
    DWORD length = GetLongPathNameA(path, canonical, kPathSize);
    if (length == 0 || length >= kPathSize) {
        std::snprintf(canonical, kPathSize, "%s", path);
    }
    CharUpperBuffA(canonical, static_cast<DWORD>(std::strlen(canonical)));
}

void Print(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

DWORD ReportFailure(const char* format)
{
    DWORD code = GetLastError();  // before anything can change it
    char errorText[kErrorTextSize];
    Print(format, GetErrorText(errorText, kErrorTextSize));
    if (code == ERROR_ACCESS_DENIED) {
        Print(kConsoleNeedsAdministrator);
    }
    return code;
}

DWORD ReportFailureOf(const char* format, const char* subject)
{
    DWORD code = GetLastError();  // before anything can change it
    char errorText[kErrorTextSize];
    Print(format, subject, GetErrorText(errorText, kErrorTextSize));
    if (code == ERROR_ACCESS_DENIED) {
        Print(kConsoleNeedsAdministrator);
    }
    return code;
}

SC_HANDLE OpenServiceManager(DWORD* error)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        *error = ReportFailure(kConsoleOpenSCManagerFailed);
    }
    return manager;
}

bool ThisProgram(char (&path)[kPathSize])
{
    DWORD length = GetModuleFileNameA(nullptr, path, kPathSize);
    return length != 0 && length < kPathSize;
}

void ReadRegistration(SC_HANDLE service, const char* program, RegisteredService* registered)
{
    // The largest configuration the system hands over.
    alignas(QUERY_SERVICE_CONFIGA) char buffer[8 * 1024];
    QUERY_SERVICE_CONFIGA* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    DWORD needed = 0;
    if (!QueryServiceConfigA(service, config, sizeof buffer, &needed)) {
        *registered = {Registration::Unreadable, ReportFailure(kConsoleQueryServiceConfigFailed), 0, "", {}};
        return;
    }
    registered->error = NO_ERROR;
    registered->startType = config->dwStartType;
    registered->account = RegisteredAccount(config->lpServiceStartName);
    const char* commandLine = config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : "";
    std::snprintf(registered->commandLine, sizeof registered->commandLine, "%s", commandLine);
    char registeredProgram[kPathSize];
    ProgramOf(commandLine, registeredProgram);
    char mine[kPathSize];
    char theirs[kPathSize];
    CanonicalPath(program, mine);
    CanonicalPath(registeredProgram, theirs);
    registered->registration = registeredProgram[0] != '\0' && std::strcmp(mine, theirs) == 0
                                   ? Registration::ForProgram
                                   : Registration::ForAnother;
}

StopWait StopAndWait(SC_HANDLE service)
{
    // A service that does not run refuses the stop; then there is nothing to wait for.
    SERVICE_STATUS status;
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        return StopWait::NotRunning;
    }
    Print(kConsoleStoppingService, kDisplayName);
    Sleep(kStopPollMs);
    for (int seconds = 1; QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOP_PENDING &&
                          seconds < kLongestStopWaitSeconds;
         ++seconds) {
        Print(kConsoleStillStopping);
        Sleep(kStopPollMs);
    }
    // The state delivered last decides: a failed query or the end of the
    // wait leaves the service not stopped.
    bool stopped = status.dwCurrentState == SERVICE_STOPPED;
    Print(stopped ? kConsoleStopped : kConsoleFailedToStop, kDisplayName);
    return stopped ? StopWait::Stopped : StopWait::FailedToStop;
}

bool SetFailureActionsWhereNone(SC_HANDLE service)
{
    // Where the system cannot say (Wine knows no failure actions), they are set.
    alignas(SERVICE_FAILURE_ACTIONSA) char buffer[8 * 1024];
    DWORD needed = 0;
    if (QueryServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS, reinterpret_cast<BYTE*>(buffer), sizeof buffer,
                             &needed) &&
        reinterpret_cast<SERVICE_FAILURE_ACTIONSA*>(buffer)->cActions != 0) {
        return false;  // an administrator's, or ours of an earlier install
    }
    SC_ACTION actions[3] = {
        {SC_ACTION_RESTART, kRestartDelayMs}, {SC_ACTION_RESTART, kRestartDelayMs}, {SC_ACTION_NONE, 0}};
    SERVICE_FAILURE_ACTIONSA failureActions{kFailureCountResetSeconds, nullptr, nullptr, 3, actions};
    return ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failureActions) != FALSE;
}

// This program's service, opened with `access`; null, after the failure has
// been reported, with its code in `error`. The registration of another
// program is not this program's to change.
SC_HANDLE OpenOwnService(SC_HANDLE manager, DWORD access, DWORD* error, RegisteredService* registeredOut)
{
    SC_HANDLE service = OpenServiceA(manager, kServiceName, access | SERVICE_QUERY_CONFIG);
    if (service == nullptr) {
        *error = ReportFailure(kConsoleOpenServiceFailed);
        return nullptr;
    }
    char program[kPathSize];
    RegisteredService registered;
    ReadRegistration(service, ThisProgram(program) ? program : "", &registered);
    if (registered.registration != Registration::ForProgram) {
        if (registered.registration == Registration::ForAnother) {
            Print(kConsoleRegisteredForAnother, kServiceName, registered.commandLine);
        }
        CloseServiceHandle(service);
        *error = registered.registration == Registration::ForAnother ? ERROR_SERVICE_EXISTS : registered.error;
        return nullptr;
    }
    if (registeredOut != nullptr) {
        *registeredOut = registered;
    }
    return service;
}

// Installing and removing the service, from an administrator's console.
#include <cstdio>

#include "framework/command_words.h"
#include "framework/messages.h"
#include "framework/service_commands.h"
#include "framework/service_names.h"
#include "framework/service_status.h"
#include "platform/platform.h"

namespace {

constexpr int kErrorTextSize = 256;
constexpr DWORD kStopPollMs = 1000;
constexpr int kLongestStopWaitSeconds = 60;

// Prints a message at once, so that the dots of the stop wait appear one by one.
template <typename... Arguments>
void Print(const char* format, Arguments... arguments)
{
    std::printf(format, arguments...);
    std::fflush(stdout);
}

// The service's command line: the quoted program path, a blank and the
// switch, or false when that does not fit whole.
bool MakeServiceCommandLine(char (&commandLine)[kPathSize])
{
    char path[kPathSize];
    DWORD length = GetModuleFileNameA(nullptr, path, kPathSize);
    if (length == 0) {
        return false;
    }
    int written = length < kPathSize
                      ? std::snprintf(commandLine, sizeof commandLine, "\"%s\" %s", path, kStartServiceSwitch)
                      : -1;
    if (written < 0 || static_cast<size_t>(written) >= sizeof commandLine) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);  // never registered cut short
        return false;
    }
    return true;
}

}  // namespace

void InstallService()
{
    char errorText[kErrorTextSize];
    char commandLine[kPathSize];
    if (!MakeServiceCommandLine(commandLine)) {
        Print(kConsoleUnableToInstall, kDisplayName, GetErrorText(errorText, kErrorTextSize));
        return;
    }
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        Print(kConsoleOpenSCManagerFailed, GetErrorText(errorText, kErrorTextSize));
        return;
    }
    SC_HANDLE service = CreateServiceA(manager, kServiceName, kDisplayName, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       commandLine, nullptr, nullptr, "\0", nullptr, nullptr);
    if (service != nullptr) {
        // A service without its description works as well: nothing to report.
        SERVICE_DESCRIPTIONA description{const_cast<char*>(kServiceDescription)};
        ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description);
        Print(kConsoleInstalled, kDisplayName);
        CloseServiceHandle(service);
    } else {
        Print(kConsoleCreateServiceFailed, GetErrorText(errorText, kErrorTextSize));
    }
    CloseServiceHandle(manager);
}

void RemoveService()
{
    char errorText[kErrorTextSize];
    SERVICE_STATUS status;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        Print(kConsoleOpenSCManagerFailed, GetErrorText(errorText, kErrorTextSize));
        return;
    }
    SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS);
    if (service == nullptr) {
        Print(kConsoleOpenServiceFailed, GetErrorText(errorText, kErrorTextSize));
        CloseServiceHandle(manager);
        return;
    }
    // A service that does not run refuses the stop; then there is nothing to wait for.
    if (ControlService(service, SERVICE_CONTROL_STOP, &status)) {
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
        Print(status.dwCurrentState == SERVICE_STOPPED ? kConsoleStopped : kConsoleFailedToStop, kDisplayName);
    }
    if (DeleteService(service)) {
        Print(kConsoleRemoved, kDisplayName);
    } else {
        Print(kConsoleDeleteServiceFailed, GetErrorText(errorText, kErrorTextSize));
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

void StartServiceAutomatically()
{
    char errorText[kErrorTextSize];
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        Print(kConsoleOpenSCManagerFailed, GetErrorText(errorText, kErrorTextSize));
        return;
    }
    SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_CHANGE_CONFIG | SERVICE_START);
    if (service == nullptr) {
        Print(kConsoleOpenServiceFailed, GetErrorText(errorText, kErrorTextSize));
        CloseServiceHandle(manager);
        return;
    }
    if (!ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr)) {
        Print(kConsoleChangeServiceConfigFailed, GetErrorText(errorText, kErrorTextSize));
    } else {
        Print(kConsoleStartsWithWindows, kDisplayName);
        // A service that runs already is as started as it can be.
        if (StartServiceA(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) {
            Print(kConsoleStarted, kDisplayName);
        } else {
            Print(kConsoleStartServiceFailed, GetErrorText(errorText, kErrorTextSize));
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

#include "framework/service_registration.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/messages.h"
#include "framework/service_names.h"
#include "framework/service_status.h"
#include "scheduler/program_files.h"

namespace {

constexpr DWORD kStopPollMs = 1000;
constexpr int kLongestStopWaitSeconds = 60;

// A day, and a minute, as the services console offers them.
constexpr DWORD kFailureCountResetSeconds = 24 * 60 * 60;
constexpr DWORD kRestartDelayMs = 60 * 1000;

// The path of a file as the system knows it best: the long form, in
// capitals, so that two spellings of one file compare equal.
void CanonicalPath(const char* path, char (&canonical)[kPathSize])
{
    DWORD length = GetLongPathNameA(path, canonical, kPathSize);
    if (length == 0 || length >= kPathSize) {
        std::snprintf(canonical, kPathSize, "%s", path);
    }
    CharUpperBuffA(canonical, static_cast<DWORD>(std::strlen(canonical)));
}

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

// The folder's own list, which its files inherit; users may list it.
constexpr char kFolderRights[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;BU)";
// The program's, beside what it inherits: users may run it.
constexpr char kProgramRights[] = "D:(A;;0x1200a9;;;BU)";
// What the files of the scheduler hold beside what they inherit: nothing.
constexpr char kInheritedRightsOnly[] = "D:";
constexpr const char* kScheduledFiles[] = {kTableFileName, kSettingsFileName, kLogFileName, kLockFileName};

// Sets the access list of `sddl` on `path`, protected from what it would
// inherit, or beside it.
DWORD SetRights(const char* path, const char* sddl, bool isProtected)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return GetLastError();
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                         : UNPROTECTED_DACL_SECURITY_INFORMATION);
    DWORD error = SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT, what, nullptr, nullptr, acl, nullptr);
    LocalFree(descriptor);
    return error;
}

// Where the event log finds the messages of a source.
constexpr char kEventSourceKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\VeskNT";
constexpr char kEventMessageFile[] = "EventMessageFile";
constexpr char kTypesSupported[] = "TypesSupported";
constexpr DWORD kEventTypes = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

// The message file of the source, as this program's path compares with it;
// false when there is none.
bool EventMessageFileOf(HKEY key, char (&canonical)[kPathSize], char (&registered)[kPathSize])
{
    char value[kPathSize];
    DWORD size = sizeof value;
    DWORD type = 0;
    if (RegQueryValueExA(key, kEventMessageFile, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
        return false;
    }
    value[sizeof value - 1] = '\0';
    DWORD expanded = ExpandEnvironmentStringsA(value, registered, kPathSize);
    if (expanded == 0 || expanded > kPathSize) {
        std::snprintf(registered, kPathSize, "%s", value);
    }
    CanonicalPath(registered, canonical);
    return true;
}

}  // namespace

void RegisterEventMessages()
{
    char program[kPathSize];
    HKEY key = nullptr;
    if (!ThisProgram(program) ||
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return;  // the events are written all the same, shown without their text
    }
    char mine[kPathSize];
    char theirs[kPathSize];
    char registered[kPathSize];
    CanonicalPath(program, mine);
    if (EventMessageFileOf(key, theirs, registered) && std::strcmp(mine, theirs) != 0) {
        Print(kConsoleEventSourceForAnother, registered);
    } else {
        RegSetValueExA(key, kEventMessageFile, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(program),
                       static_cast<DWORD>(std::strlen(program) + 1));
        RegSetValueExA(key, kTypesSupported, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kEventTypes),
                       sizeof kEventTypes);
    }
    RegCloseKey(key);
}

void RemoveEventMessages()
{
    char program[kPathSize];
    HKEY key = nullptr;
    if (!ThisProgram(program) ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return;
    }
    char mine[kPathSize];
    char theirs[kPathSize];
    char registered[kPathSize];
    CanonicalPath(program, mine);
    bool another = EventMessageFileOf(key, theirs, registered) && std::strcmp(mine, theirs) != 0;
    RegCloseKey(key);
    if (another) {
        Print(kConsoleEventSourceForAnother, registered);
    } else {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEventSourceKey);
    }
}

DWORD ProtectProgramFolder()
{
    char directory[kPathSize];
    if (!PlatformProgramDirectory(directory, sizeof directory)) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    size_t length = std::strlen(directory);
    if (length <= 3 ||
        (length > 3 && directory[0] == '\\' && std::strchr(directory + 2, '\\') == directory + length - 1)) {
        Print(kConsoleFolderIsRoot, directory);
        return NO_ERROR;
    }
    char folder[kPathSize];
    std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(length - 1), directory);  // without its separator
    DWORD error = SetRights(folder, kFolderRights, true);
    if (error == ERROR_SUCCESS) {
        // The owner may change the list again: the administrators, where the
        // system lets this account hand them the folder.
        PSID administrators = nullptr;
        if (ConvertStringSidToSidA("S-1-5-32-544", &administrators)) {
            SetNamedSecurityInfoA(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, administrators, nullptr, nullptr,
                                  nullptr);
            LocalFree(administrators);
        }
        char path[kPathSize];
        std::snprintf(path, sizeof path, "%s%s", directory, kProgramFileName);
        error = SetRights(path, kProgramRights, false);
        for (const char* name : kScheduledFiles) {
            std::snprintf(path, sizeof path, "%s%s", directory, name);
            DWORD fileError = SetRights(path, kInheritedRightsOnly, false);
            if (error == ERROR_SUCCESS && fileError != ERROR_FILE_NOT_FOUND) {
                error = fileError;
            }
        }
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return ReportFailure(kConsoleProtectFailed);
    }
    Print(kConsoleFolderProtected, folder);
    return NO_ERROR;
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
        *registered = {Registration::Unreadable, ReportFailure(kConsoleQueryServiceConfigFailed), 0, ""};
        return;
    }
    registered->error = NO_ERROR;
    registered->startType = config->dwStartType;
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

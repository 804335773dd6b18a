// Installing and removing the service, from an administrator's console. Each
// command returns 0 when it has done its work and the Win32 code of what
// failed otherwise. An installation registers the service under the account
// it is given, keeps the account of a registration that is there already
// unless it is given one, and then protects the program's folder for that
// account where that folder is the program's own. The account's SID is
// looked up only then: the system knows the virtual account of a service
// only once the service exists.
#include <cstdio>

#include "framework/account_sid.h"
#include "framework/command_words.h"
#include "framework/messages.h"
#include "framework/service_commands.h"
#include "framework/service_names.h"
#include "framework/service_registration.h"
#include "framework/service_status.h"

namespace {

// The service's command line for `program`: the quoted program path, a
// blank and the switch, or false when that does not fit whole.
bool MakeServiceCommandLine(const char* program, char (&commandLine)[kPathSize])
{
    int written = std::snprintf(commandLine, sizeof commandLine, "\"%s\" %s", program, kStartServiceSwitch);
    if (written < 0 || static_cast<size_t>(written) >= sizeof commandLine) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);  // never registered cut short
        return false;
    }
    return true;
}

// The name and the password the service controller takes for `account`:
// none for LocalSystem at a registration, its name to change to it, and an
// empty password for the built-in accounts, none for a virtual or managed
// one, which have no password that anyone keeps.
const char* StartName(const ServiceAccount& account, bool change)
{
    return account.kind == AccountKind::LocalSystem && !change ? nullptr : account.name;
}
const char* Password(const ServiceAccount& account)
{
    bool builtIn = account.kind == AccountKind::LocalSystem || account.kind == AccountKind::LocalService ||
                   account.kind == AccountKind::NetworkService;
    return builtIn ? "" : nullptr;
}

// The service that exists already: this program's, which is as installed as
// it can be (with `requested`, the account it is given, where one is),
// or another's, which is left as it is. `account` receives the account it
// runs as.
DWORD JudgeExistingRegistration(SC_HANDLE manager, const ServiceAccount* requested, ServiceAccount* account)
{
    DWORD access = SERVICE_QUERY_CONFIG | (requested != nullptr ? SERVICE_CHANGE_CONFIG : 0);
    SC_HANDLE service = OpenServiceA(manager, kServiceName, access);
    if (service == nullptr) {
        return ReportFailure(kConsoleOpenServiceFailed);
    }
    char program[kPathSize];
    RegisteredService registered;
    ReadRegistration(service, ThisProgram(program) ? program : "", &registered);
    DWORD result = registered.error;
    if (registered.registration == Registration::ForProgram) {
        Print(kConsoleRegisteredForThisProgram, kDisplayName);
        *account = registered.account;
        result = NO_ERROR;
        if (requested != nullptr && !SameAccount(*requested, registered.account)) {
            result = ChangeServiceAccount(service, *requested) ? NO_ERROR : GetLastError();
            *account = *requested;
        }
    } else if (registered.registration == Registration::ForAnother) {
        Print(kConsoleRegisteredForAnother, kServiceName, registered.commandLine);
        result = ERROR_SERVICE_EXISTS;
    }
    CloseServiceHandle(service);
    return result;
}

}  // namespace

SC_HANDLE RegisterServiceFor(SC_HANDLE manager, const char* program, const ServiceAccount& account)
{
    char commandLine[kPathSize];
    if (!MakeServiceCommandLine(program, commandLine)) {
        return nullptr;
    }
    SC_HANDLE service = CreateServiceA(
        manager, kServiceName, kDisplayName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
        SERVICE_ERROR_NORMAL, commandLine, nullptr, nullptr, "\0", StartName(account, false), Password(account));
    if (service != nullptr) {
        // A service without its description works as well: nothing to report.
        SERVICE_DESCRIPTIONA description{const_cast<char*>(kServiceDescription)};
        ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description);
        Print(kConsoleInstalled, kDisplayName);
    }
    return service;
}

bool ChangeServiceAccount(SC_HANDLE service, const ServiceAccount& account)
{
    if (!ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr, nullptr,
                              nullptr, nullptr, StartName(account, true), Password(account), nullptr)) {
        DWORD code = ReportFailure(kConsoleChangeServiceConfigFailed);
        SetLastError(code);
        return false;
    }
    return true;
}

DWORD ProtectFolderFor(const char* program, const ServiceAccount& account)
{
    char sid[kSidTextSize] = "";
    if (account.kind != AccountKind::LocalSystem) {
        DWORD error = FindAccountSid(account, sid);
        if (error != NO_ERROR) {
            SetLastError(error);
            return ReportFailureOf(kConsoleAccountNotFound, account.name);
        }
    }
    return ProtectProgramFolder(program, account, sid);
}

int InstallService(int count, char* const* arguments)
{
    ServiceAccount given;
    AccountRequest request = ReadAccountRequest(count, arguments, &given);
    if (request == AccountRequest::Refused) {
        return kAccountRefusedStatus;
    }
    const ServiceAccount* requested = request == AccountRequest::Given ? &given : nullptr;
    char program[kPathSize];
    char commandLine[kPathSize];
    DWORD length = GetModuleFileNameA(nullptr, program, kPathSize);
    if (length >= kPathSize) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);  // never registered cut short
    }
    if (length == 0 || length >= kPathSize || !MakeServiceCommandLine(program, commandLine)) {
        DWORD code = GetLastError();
        char errorText[kErrorTextSize];
        Print(kConsoleUnableToInstall, kDisplayName, GetErrorText(errorText, kErrorTextSize));
        return code;
    }
    DWORD result = NO_ERROR;
    SC_HANDLE manager = OpenServiceManager(&result);
    if (manager == nullptr) {
        return result;
    }
    ServiceAccount account = RegisteredAccount(nullptr);
    if (requested != nullptr) {
        account = *requested;
    }
    SC_HANDLE service = RegisterServiceFor(manager, program, account);
    if (service != nullptr) {
        CloseServiceHandle(service);
    } else {
        result = ReportFailure(kConsoleCreateServiceFailed);
        if (result == ERROR_SERVICE_EXISTS) {
            result = JudgeExistingRegistration(manager, requested, &account);
        }
    }
    CloseServiceHandle(manager);
    if (result != NO_ERROR) {
        return result;
    }
    Print(kConsoleRunsAs, kDisplayName, account.name);
    RegisterEventMessages(program);
    // Whoever may change the folder may run anything as the service's
    // account: this program's service gets a folder that only the
    // administrators may change, where the folder is the program's own.
    return ProtectFolderFor(program, account);
}

int RemoveService()
{
    DWORD result = NO_ERROR;
    SC_HANDLE manager = OpenServiceManager(&result);
    if (manager == nullptr) {
        return result;
    }
    SC_HANDLE service = OpenOwnService(manager, SERVICE_ALL_ACCESS, &result);
    if (service == nullptr) {
        CloseServiceHandle(manager);
        return result;
    }
    // Deleted whatever the wait found: a service that has not stopped goes
    // when it stops.
    StopWait stop = StopAndWait(service);
    if (DeleteService(service)) {
        Print(kConsoleRemoved, kDisplayName);
        char program[kPathSize];
        if (ThisProgram(program)) {
            RemoveEventMessages(program);
        }
        result = stop == StopWait::FailedToStop ? ERROR_SERVICE_REQUEST_TIMEOUT : NO_ERROR;
    } else {
        result = ReportFailure(kConsoleDeleteServiceFailed);
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

int StartServiceAutomatically()
{
    DWORD result = NO_ERROR;
    SC_HANDLE manager = OpenServiceManager(&result);
    if (manager == nullptr) {
        return result;
    }
    SC_HANDLE service = OpenOwnService(manager, SERVICE_CHANGE_CONFIG | SERVICE_START, &result);
    if (service == nullptr) {
        CloseServiceHandle(manager);
        return result;
    }
    if (!ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr)) {
        result = ReportFailure(kConsoleChangeServiceConfigFailed);
    } else {
        Print(kConsoleStartsWithWindows, kDisplayName);
        if (SetFailureActionsWhereNone(service)) {
            Print(kConsoleRestartsAfterFailure, kDisplayName);
        }
        // A service that runs already is as started as it can be.
        if (StartServiceA(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) {
            Print(kConsoleStarted, kDisplayName);
        } else {
            result = ReportFailure(kConsoleStartServiceFailed);
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

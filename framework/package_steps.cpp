// The steps of the installer package, which runs them as LocalSystem and
// fails the installation on an exit status other than 0; the help text
// names none of them. An upgrade stops the service before the older product
// is removed and starts it again once the newer one is in place, and never
// deletes it: its start type, account and failure actions stay as they were.
// From the stop to the end of the installation's script, a note in the
// program directory says what the service was doing. It tells the older
// product's removal to leave the service registered where the installer
// does not say that it is an upgrade (Wine's does not), and it tells the
// rollback of an upgrade that fails what to bring back: the service as it
// was, once the installer has brought the older version back (Windows, after
// the newer version's rollback steps: the older version's own step does it),
// or no service where the installer brings no program back (Wine's, which
// removed the older version in a transaction of its own).
#include <cstdio>
#include <cstring>

#include "framework/messages.h"
#include "framework/service_commands.h"
#include "framework/service_names.h"
#include "framework/service_registration.h"
#include "framework/upgrade_note.h"

namespace {

// The note beside `program`, the file that the package installs; false when
// `program` is no full path of a file or the note's path does not fit.
bool NoteBeside(const char* program, char (&note)[kPathSize])
{
    char directory[kPathSize];
    const char* name = program != nullptr ? std::strrchr(program, '\\') : nullptr;
    if (name == nullptr || static_cast<size_t>(name + 1 - program) >= sizeof directory) {
        return false;
    }
    std::memcpy(directory, program, static_cast<size_t>(name + 1 - program));
    directory[name + 1 - program] = '\0';
    return UpgradeNotePath(directory, note);
}

bool IsFile(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Starts the service; NO_ERROR or the failure's code, after it is reported.
DWORD StartService(SC_HANDLE service)
{
    // A service that runs already is as started as it can be.
    if (StartServiceA(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) {
        Print(kConsoleStarted, kDisplayName);
        return NO_ERROR;
    }
    return ReportFailure(kConsoleStartServiceFailed);
}

// Gives `service` the start type `startType` where it has another; NO_ERROR
// or the failure's code, after it is reported.
DWORD RestoreStartType(SC_HANDLE service, DWORD current, DWORD startType)
{
    if (startType == current || startType > SERVICE_DISABLED) {
        return NO_ERROR;
    }
    if (!ChangeServiceConfigA(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr)) {
        return ReportFailure(kConsoleChangeServiceConfigFailed);
    }
    Print(kConsoleStartTypeRestored, kDisplayName);
    return NO_ERROR;
}

// Gives `service` back the account of the note, where the failed upgrade
// gave it another (SERVICEACCOUNT=), and the folder of `program` its rights
// for that account; NO_ERROR or the failure's code, after it is reported.
DWORD RestoreAccount(SC_HANDLE service, const ServiceAccount& current, const UpgradeNote& note, const char* program)
{
    ServiceAccount before = RegisteredAccount(note.account);
    if (note.account[0] == '\0' || SameAccount(before, current)) {
        return NO_ERROR;  // as it was, or not known
    }
    if (!ChangeServiceAccount(service, before)) {
        return GetLastError();
    }
    Print(kConsoleRunsAs, kDisplayName, before.name);
    return ProtectFolderFor(program, before);
}

// Takes away the service of `program` that the rollback must not leave.
DWORD TakeAwayService(SC_HANDLE service, const char* program)
{
    StopWait stop = StopAndWait(service);
    if (!DeleteService(service)) {
        return ReportFailure(kConsoleDeleteServiceFailed);
    }
    Print(kConsoleRemoved, kDisplayName);
    RemoveEventMessages(program);
    return stop == StopWait::FailedToStop ? ERROR_SERVICE_REQUEST_TIMEOUT : NO_ERROR;
}

}  // namespace

int PreparePackageUpgrade(const char* program)
{
    // The note goes beside the program that the package installs.
    char note[kPathSize];
    if (!NoteBeside(program, note)) {
        return ERROR_BAD_ARGUMENTS;
    }
    DWORD result = NO_ERROR;
    SC_HANDLE manager = OpenServiceManager(&result);
    if (manager == nullptr) {
        return result;
    }
    SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_STOP);
    if (service == nullptr) {
        if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) {
            result = ReportFailure(kConsoleOpenServiceFailed);
        } else if (!WriteUpgradeNote(note, UpgradeNote{false, false, SERVICE_DEMAND_START, false, ""})) {
            // Nothing registered: nothing to keep, and none to leave should
            // the upgrade fail.
            result = ReportFailure(kConsoleNoteNotWritten);
        }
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
        UpgradeNote noted{true, running, registered.startType, false, ""};
        std::snprintf(noted.account, sizeof noted.account, "%s", registered.account.name);
        if (!WriteUpgradeNote(note, noted)) {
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
    char path[kPathSize];
    UpgradeNote note;
    if (OwnUpgradeNotePath(path) && ReadUpgradeNote(path, &note) == NoteReading::Taken) {
        // Run for an upgrade that the installer took for an uninstall: it
        // does not bring this version back should the upgrade fail.
        NoteOlderRemoved(path);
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
    // The note stays until the installation is through (-packagecommit), so
    // that its rollback still knows what the service was.
    char path[kPathSize];
    UpgradeNote note;
    bool upgrade = OwnUpgradeNotePath(path) && ReadUpgradeNote(path, &note) == NoteReading::Taken && note.registered;
    // A service that the older product's removal deleted after all (an older
    // package's rule) is registered anew: it gets its start type back.
    if (upgrade) {
        result = RestoreStartType(service, registered.startType, note.startType);
    }
    if (SetFailureActionsWhereNone(service)) {
        Print(kConsoleRestartsAfterFailure, kDisplayName);
    }
    if (upgrade && note.running) {
        DWORD started = StartService(service);
        result = result != NO_ERROR ? result : started;
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

int StopForPackageRollback()
{
    DWORD result = NO_ERROR;
    SC_HANDLE manager = OpenServiceManager(&result);
    if (manager == nullptr) {
        return result;
    }
    SC_HANDLE service = OpenOwnService(manager, SERVICE_STOP | SERVICE_QUERY_STATUS, &result);
    if (service != nullptr) {
        result = StopAndWait(service) == StopWait::FailedToStop ? ERROR_SERVICE_REQUEST_TIMEOUT : NO_ERROR;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return result;
}

int RestoreAfterFailedUpgrade(const char* program)
{
    char path[kPathSize];
    if (!NoteBeside(program, path)) {
        return ERROR_BAD_ARGUMENTS;
    }
    UpgradeNote note;
    if (ReadUpgradeNote(path, &note) != NoteReading::Taken) {
        return NO_ERROR;  // nothing is known of the service before the upgrade: it is left as it is
    }
    DWORD result = NO_ERROR;
    SC_HANDLE manager = OpenServiceManager(&result);
    if (manager == nullptr) {
        return result;
    }
    RegisteredService registered{Registration::ForProgram, NO_ERROR, SERVICE_DEMAND_START, "", {}};
    SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS);
    if (service != nullptr) {
        ReadRegistration(service, program, &registered);
    }
    bool programBack = IsFile(program);
    bool keepNote = false;
    if (service != nullptr && registered.registration != Registration::ForProgram) {
        if (registered.registration == Registration::ForAnother) {
            Print(kConsoleRegisteredForAnother, kServiceName, registered.commandLine);
        }
        result = registered.registration == Registration::ForAnother ? ERROR_SERVICE_EXISTS : registered.error;
    } else if (!programBack && !note.olderRemoved) {
        // Windows brings the older version back after the newer one's
        // rollback steps, and that version's own step (of its removal's
        // rollback) then restarts the service: the service and the note
        // wait for it.
        Print(kConsoleLeftForOlderVersion, kDisplayName);
        keepNote = true;
        // An older version's step knows no account: the account goes back now.
        result = RestoreAccount(service, registered.account, note, program);
    } else if (!programBack || !note.registered) {
        // No program comes back (the older version's removal was an
        // uninstall of its own), or the service came with the failed upgrade.
        if (service != nullptr) {
            Print(programBack ? kConsoleNotRegisteredBefore : kConsoleNoProgramAfterRollback, kDisplayName);
            result = TakeAwayService(service, program);
        }
    } else {
        if (service == nullptr) {
            // Deleted by an older package's removal, which the rollback
            // brought back without it: registered anew as it was.
            ServiceAccount account = RegisteredAccount(note.account);
            service = RegisterServiceFor(manager, program, account);
            if (service == nullptr) {
                result = ReportFailure(kConsoleCreateServiceFailed);
            } else {
                RegisterEventMessages(program);
                if (SetFailureActionsWhereNone(service)) {
                    Print(kConsoleRestartsAfterFailure, kDisplayName);
                }
                Print(kConsoleRunsAs, kDisplayName, account.name);
                result = ProtectFolderFor(program, account);
            }
        } else {
            result = RestoreAccount(service, registered.account, note, program);
        }
        if (service != nullptr) {
            DWORD restored = RestoreStartType(service, registered.startType, note.startType);
            result = result != NO_ERROR ? result : restored;
        }
        if (service != nullptr && note.running) {
            DWORD started = StartService(service);
            result = result != NO_ERROR ? result : started;
        }
    }
    if (service != nullptr) {
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    if (!keepNote) {
        DeleteUpgradeNote(path);
    }
    return result;
}

int ForgetPackageUpgrade()
{
    char path[kPathSize];
    if (OwnUpgradeNotePath(path)) {
        DeleteUpgradeNote(path);
    }
    return NO_ERROR;
}

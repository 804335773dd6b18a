// What the service commands share: the service controller opened with an
// administrator's rights, the program a registration is for, the wait for a
// stop, and the failure actions.
#pragma once

#include "framework/service_account.h"
#include "platform/platform.h"
#include "platform/win32/win32_names.h"

inline constexpr int kErrorTextSize = 256;

// Prints a message at once, so that the dots of the stop wait appear one by one.
void Print(const char* format, ...);

// Prints `format` with the error text of the call that has just failed, then,
// for a failure for want of rights, that an administrator's rights are
// needed; returns the failure's code. Call it directly after the failing call.
DWORD ReportFailure(const char* format);
// The same for a format that names `subject` before the error text.
DWORD ReportFailureOf(const char* format, const char* subject);

// The service controller of this computer with every right; null, after the
// failure has been reported, with its code in `error`.
SC_HANDLE OpenServiceManager(DWORD* error);

// The registered command line of `service`, whether its program is the
// file `program` (by any spelling of its path, without regard to case), and
// the account it runs as.
enum class Registration { ForProgram, ForAnother, Unreadable };
struct RegisteredService {
    Registration registration;
    DWORD error;  // why it is Unreadable
    DWORD startType;
    char commandLine[kPathSize + 16];
    ServiceAccount account;
};
// Needs SERVICE_QUERY_CONFIG; Unreadable after the failure has been reported.
void ReadRegistration(SC_HANDLE service, const char* program, RegisteredService* registered);

// This program's service, opened with `access`; null, after the failure has
// been reported, with its code in `error`. The registration of another
// program is not this program's to change (ERROR_SERVICE_EXISTS).
// `registered`, when given, receives what the registration is.
SC_HANDLE OpenOwnService(SC_HANDLE manager, DWORD access, DWORD* error, RegisteredService* registered = nullptr);

// This program's own file, as its module file name gives it; false when it
// does not fit.
bool ThisProgram(char (&path)[kPathSize]);

// The path of a file as the system knows it best: the long form, in
// capitals, so that two spellings of one file compare equal.
void CanonicalPath(const char* path, char (&canonical)[kPathSize]);

// Registers the service for `program` as -install does: to start on
// request, as `account`, in a process of its own, with its description.
// The new service with every right, after "installed" is printed; null with
// the system's error otherwise (ERROR_SERVICE_EXISTS among others).
SC_HANDLE RegisterServiceFor(SC_HANDLE manager, const char* program, const ServiceAccount& account);

// Gives `service` the account `account`; false, after the failure has been
// reported, when the system refuses. Needs SERVICE_CHANGE_CONFIG.
bool ChangeServiceAccount(SC_HANDLE service, const ServiceAccount& account);

// Sends the stop and waits while the service stops, a dot a second, for at
// most a minute. Needs SERVICE_STOP and SERVICE_QUERY_STATUS.
enum class StopWait { NotRunning, Stopped, FailedToStop };
StopWait StopAndWait(SC_HANDLE service);

// Gives the folder of `program` (a full path) the rights of a folder whose
// table runs as the service's account, whose SID is `accountSid` ("" for
// LocalSystem; framework/folder_rights.h): the system and the administrators
// may change it and all it holds, its users may list it and run the
// program, nothing more; the account may read it all, make files in it and
// change the files the scheduler writes; the table, the settings and the
// fleet table keep only what they inherit.
// The new rights reach everything the folder holds, so they are set only on
// a folder that holds the program's own files alone (framework/own_files.h)
// and is no folder of the system's (the Windows folder, the system folders,
// the programs folders, the common files, ProgramData, the users' profiles),
// no folder above one of those and no root of a drive or share. Any other
// folder is said and left as it is, which counts as done: returns 0 then,
// and when the rights are set; otherwise the failure's code.
DWORD ProtectProgramFolder(const char* program, const ServiceAccount& account, const char* accountSid);

// Protects the folder of `program` as ProtectProgramFolder does, for
// `account`, whose SID is looked up first; the lookup's failure is reported
// and returned, and the folder then keeps its rights.
DWORD ProtectFolderFor(const char* program, const ServiceAccount& account);

// Makes `program` the message file of the event source VeskNT, so that Event
// Viewer shows its events as text; -remove takes it back. A source that was
// there already is adopted only when `program` is its message file: another
// one (another file's, or one without a message file) is said and left as
// it is.
void RegisterEventMessages(const char* program);
void RemoveEventMessages(const char* program);

// Restarts the service a minute after each of its first two failures in a
// day, as administrators set their own services, unless it has failure
// actions already. True when it set them. Needs SERVICE_CHANGE_CONFIG,
// SERVICE_START and SERVICE_QUERY_CONFIG.
bool SetFailureActionsWhereNone(SC_HANDLE service);

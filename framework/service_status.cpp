#include "framework/service_status.h"

#include <atomic>
#include <cstdio>

#include "framework/messages.h"
#include "framework/service_names.h"

namespace {

SERVICE_STATUS gServiceStatus;
SERVICE_STATUS_HANDLE gServiceStatusHandle = nullptr;
DWORD gCheckPoint = 1;
std::atomic<DWORD> gRecordedErrorCode{0};
SRWLOCK gStatusLock = SRWLOCK_INIT;

// Every report that announces STOP announces SHUTDOWN too, so that a system
// shutdown stops the scheduler in order, with its stop message; and
// TIMECHANGE, so that the scheduler hears of a setting of the clock at once
// and may sleep until the next minute; and POWEREVENT, so that it hears of a
// resume from sleep and catches up the minutes it missed.
constexpr DWORD kControlsAccepted =
    SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_TIMECHANGE | SERVICE_ACCEPT_POWEREVENT;

// Fills and sends the record; the caller holds the lock.
bool SendServiceStatus(DWORD state, DWORD exitCode, DWORD waitHint)
{
    gServiceStatus.dwControlsAccepted = state == SERVICE_START_PENDING ? 0 : kControlsAccepted;
    gServiceStatus.dwCurrentState = state;
    gServiceStatus.dwWin32ExitCode = exitCode;
    gServiceStatus.dwWaitHint = waitHint;
    if (state == SERVICE_RUNNING || state == SERVICE_STOPPED) {
        gServiceStatus.dwCheckPoint = 0;
    } else {
        gServiceStatus.dwCheckPoint = gCheckPoint++;
    }
    if (!SetServiceStatus(gServiceStatusHandle, &gServiceStatus)) {
        ReportErrorEvent(kEventSetServiceStatus, EVENTLOG_ERROR_TYPE);
        return false;
    }
    return true;
}

}  // namespace

void SetServiceStatusHandle(SERVICE_STATUS_HANDLE handle)
{
    AcquireSRWLockExclusive(&gStatusLock);
    gServiceStatusHandle = handle;
    gServiceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    gServiceStatus.dwServiceSpecificExitCode = 0;
    ReleaseSRWLockExclusive(&gStatusLock);
}

bool ReportServiceStatus(DWORD state, DWORD exitCode, DWORD waitHint)
{
    AcquireSRWLockExclusive(&gStatusLock);
    bool sent = SendServiceStatus(state, exitCode, waitHint);
    ReleaseSRWLockExclusive(&gStatusLock);
    return sent;
}

bool ReportServiceStatusAgain()
{
    AcquireSRWLockExclusive(&gStatusLock);
    bool sent = SendServiceStatus(gServiceStatus.dwCurrentState, NO_ERROR, 0);
    ReleaseSRWLockExclusive(&gStatusLock);
    return sent;
}

SERVICE_STATUS LastServiceStatus()
{
    AcquireSRWLockExclusive(&gStatusLock);
    SERVICE_STATUS status = gServiceStatus;
    ReleaseSRWLockExclusive(&gStatusLock);
    return status;
}

DWORD NextCheckPoint()
{
    AcquireSRWLockExclusive(&gStatusLock);
    DWORD checkPoint = gCheckPoint;
    ReleaseSRWLockExclusive(&gStatusLock);
    return checkPoint;
}

DWORD RecordedErrorCode()
{
    return gRecordedErrorCode;
}

void ResetServiceStatus()
{
    AcquireSRWLockExclusive(&gStatusLock);
    gServiceStatus = SERVICE_STATUS{};
    gServiceStatusHandle = nullptr;
    gCheckPoint = 1;
    gRecordedErrorCode = 0;
    ReleaseSRWLockExclusive(&gStatusLock);
}

void ReportErrorEvent(const char* message, WORD eventType)
{
    DWORD error = GetLastError();  // before any other call can change it
    gRecordedErrorCode = error;
    WriteEvent(error, message, eventType);
}

void WriteWarningEvent(DWORD id, const char* const* strings, int count)
{
    // The source once for the run: a burst of failing jobs pays for the
    // reports alone.
    static HANDLE source = RegisterEventSourceA(nullptr, kServiceName);
    if (source != nullptr) {
        ReportEventA(source, EVENTLOG_WARNING_TYPE, 0, id, nullptr, static_cast<WORD>(count), 0,
                     const_cast<const char**>(strings), nullptr);
    }
}

void WriteEvent(DWORD code, const char* message, WORD eventType)
{
    HANDLE source = RegisterEventSourceA(nullptr, kServiceName);
    char first[256];
    std::snprintf(first, sizeof first, kEventErrorCode, kServiceName, static_cast<int>(code));
    if (source != nullptr) {
        const char* strings[2] = {first, message};
        ReportEventA(source, eventType, 0, 0, nullptr, 2, 0, strings, nullptr);
        DeregisterEventSource(source);
    }
}

char* GetErrorText(char* buffer, int size)
{
    DWORD code = GetLastError();  // before any other call can change it
    char* message = nullptr;
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                       nullptr, code, 0, reinterpret_cast<char*>(&message), 0, nullptr);
    // The text, a blank, "(0x" with up to eight digits, ")" and the NUL take
    // at most length + 14 characters (1 + 3 + 8 + 1 + 1 beside the text): the
    // text loses its last two only when they are a CR LF, which not every
    // message ends with.
    if (length == 0 || size < static_cast<int>(length) + 14) {
        if (size > 0) {
            buffer[0] = '\0';
        }
    } else {
        if (length >= 2 && message[length - 2] == '\r' && message[length - 1] == '\n') {
            message[length - 2] = '\0';
        }
        std::snprintf(buffer, static_cast<size_t>(size), kErrorTextFormat, message, static_cast<unsigned>(code));
    }
    if (message != nullptr) {
        LocalFree(message);
    }
    return buffer;
}

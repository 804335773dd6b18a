#include "framework/service_host.h"

#include "framework/messages.h"
#include "framework/service_commands.h"
#include "framework/service_names.h"
#include "framework/service_status.h"
#include "scheduler/run_events.h"
#include "scheduler/scheduler_run.h"

namespace {

constexpr DWORD kStartPendingWaitHintMs = 3000;
constexpr DWORD kRunningWaitHintMs = 3000;

bool ReportRunningToTheController()
{
    return ReportServiceStatus(SERVICE_RUNNING, NO_ERROR, kRunningWaitHintMs);
}

// What the run finds that an administrator must hear of, as the log may go
// unread: a problem as an error event of the service's own form, a job's
// failure as a warning of its own identifier.
void ReportAsEvent(const HostEvent& event)
{
    if (event.id == kEventProblem) {
        WriteEvent(event.code, event.text, EVENTLOG_ERROR_TYPE);
    } else {
        WriteWarningEvent(event.id, event.strings, event.count);
    }
}

}  // namespace

void RunService()
{
    SERVICE_TABLE_ENTRYA dispatchTable[] = {
        {const_cast<char*>(kServiceName), ServiceMain},
        {nullptr, nullptr},
    };
    // Returns once the service has stopped; fails at once when the program
    // was not started by the service controller.
    if (!StartServiceCtrlDispatcherA(dispatchTable)) {
        ReportErrorEvent(kEventDispatcherFailed, EVENTLOG_ERROR_TYPE);
    }
}

void WINAPI ServiceMain(DWORD, LPSTR*)
{
    SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerExA(kServiceName, ServiceCtrlHandler, nullptr);
    if (handle == nullptr) {
        return;
    }
    SetServiceStatusHandle(handle);
    if (ReportServiceStatus(SERVICE_START_PENDING, NO_ERROR, kStartPendingWaitHintMs)) {
        SetHostReport(ReportAsEvent);
        // Every job runs as the service's account: the rule lets it change
        // only what the scheduler writes, unless it is the system's or an
        // administrator's.
        PlatformCountServiceAccount("");
        // The controller tells of a setting of the clock (SERVICE_CONTROL_TIMECHANGE).
        RecordRunEnd(RunFromProgramDirectory(ReportRunningToTheController, ClockNotices::FromTheCaller));
    }
    ReportServiceStatus(SERVICE_STOPPED, RecordedErrorCode(), 0);
}

void RecordRunEnd(RunEnd end)
{
    // The code is set right before the event, which records it as the last error.
    switch (end) {
    case RunEnd::AlreadyRunning:
    case RunEnd::LockTakenOver:
        SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
        ReportErrorEvent(kEventAlreadyRunning, EVENTLOG_ERROR_TYPE);
        break;
    case RunEnd::ProgramDirectoryTooLong:
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        ReportErrorEvent(kEventDirectoryTooLong, EVENTLOG_ERROR_TYPE);
        break;
    case RunEnd::LockUnavailable:
        SetLastError(RunEndError());
        ReportErrorEvent(kEventLockUnavailable, EVENTLOG_ERROR_TYPE);
        break;
    case RunEnd::Stopped:
    case RunEnd::CantRunService:
        break;
    }
}

DWORD WINAPI ServiceCtrlHandler(DWORD control, DWORD eventType, LPVOID, LPVOID)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        // STOP_PENDING first, so that it always reaches the controller before STOPPED.
        ReportServiceStatus(SERVICE_STOP_PENDING, NO_ERROR, 0);
        RequestStop();
        break;
    case SERVICE_CONTROL_TIMECHANGE:
        PlatformClockWasSet();  // a new time to poll at once; no report is asked for
        break;
    case SERVICE_CONTROL_POWEREVENT:
        // The minutes missed asleep are caught up at once where CatchUpHours asks.
        if (eventType == PBT_APMRESUMEAUTOMATIC || eventType == PBT_APMRESUMESUSPEND) {
            PlatformMachineResumed();
        }
        break;
    default:
        ReportServiceStatusAgain();
        break;
    }
    return NO_ERROR;
}

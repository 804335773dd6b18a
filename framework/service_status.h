// Status reports to the service controller, and the error events and error
// texts of the service framework.
#pragma once

#include "platform/win32/win32_names.h"

// Stores the status handle and the two fields that no report changes.
void SetServiceStatusHandle(SERVICE_STATUS_HANDLE handle);

// Sends `state` with its exit code and wait hint to the service controller.
// True when the report was taken. The status record, its handle and the
// checkpoint counter are the process's one set: every report fills and
// sends them under one lock, so that the reports of the service thread and
// the control handler never mix.
bool ReportServiceStatus(DWORD state, DWORD exitCode, DWORD waitHint);

// Reports the state of the last report again, with exit code 0 and no wait
// hint; the state is read and sent under the lock.
bool ReportServiceStatusAgain();

// The record as the last report left it, and the checkpoint the next
// pending report will carry.
SERVICE_STATUS LastServiceStatus();
DWORD NextCheckPoint();

// Records the calling thread's last error and writes an error event with it
// and `message`. Call it directly after the failing call.
void ReportErrorEvent(const char* message, WORD eventType);

// Writes an event of `code` and `message` without recording the code: a
// problem of the run, which goes on.
void WriteEvent(DWORD code, const char* message, WORD eventType);

// Writes a warning of identifier `id` with its insertion strings, which the
// program's message table renders.
void WriteWarningEvent(DWORD id, const char* const* strings, int count);

// The code of the last error event: the exit code of the final STOPPED report.
DWORD RecordedErrorCode();

// Everything as in a new process: no handle, an empty record, the checkpoint
// counter at 1 and no recorded error. For the tests.
void ResetServiceStatus();

// The system's text for the calling thread's last error and its code, as
// "text (0x5)", in `buffer`; the empty string when there is none or it does
// not fit. Call it directly after the failing call.
char* GetErrorText(char* buffer, int size);

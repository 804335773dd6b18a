// Status reports to the service controller, and on Windows the error events
// and error texts of the service framework.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32_names.h"

// Sends `state` with its exit code and wait hint to the service controller.
// True when the report was taken, and always in debug mode, where nothing is
// sent.
bool ReportServiceStatus(uint32_t state, uint32_t exitCode, uint32_t waitHint);

#ifdef _WIN32
// The one status record of the process, its handle and the checkpoint
// counter; every report fills and sends them under one lock, so that the
// reports of the service thread and the control handler never mix.
extern SERVICE_STATUS gServiceStatus;
extern SERVICE_STATUS_HANDLE gServiceStatusHandle;
extern DWORD gCheckPoint;
// The code of the last error event: the exit code of the final STOPPED report.
extern std::atomic<DWORD> gRecordedErrorCode;

// Stores the status handle and the two fields that no report changes.
void SetServiceStatusHandle(SERVICE_STATUS_HANDLE handle);

// Reports the state of the last report again, with exit code 0 and no wait
// hint; the state is read and sent under the lock.
bool ReportServiceStatusAgain();

// Records the calling thread's last error and writes an error event with it
// and `message`. Call it directly after the failing call.
void ReportErrorEvent(const char* message, WORD eventType);

// The system's text for the calling thread's last error and its code, as
// "text (0x5)", in `buffer`; the empty string when there is none or it does
// not fit. Call it directly after the failing call.
char* GetErrorText(char* buffer, int size);
#endif

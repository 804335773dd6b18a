// The service host: the process as the service controller runs it.
#pragma once

#include "platform/win32/win32_names.h"
#include "scheduler/scheduler_run.h"

void WINAPI ServiceMain(DWORD argumentCount, LPSTR* arguments);

// A run that could not begin gives the service the code that says why, as
// the exit code of its STOPPED report, and an error event that says it.
void RecordRunEnd(RunEnd end);

// STOP and SHUTDOWN stop the scheduler; TIMECHANGE and the power events of
// a resume (PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND) end its pause;
// every other control re-reports the current state. Returns at once, never
// waiting for the scheduler, and always NO_ERROR: a power event's query is
// never refused.
DWORD WINAPI ServiceCtrlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

// The service host: the process as the service controller runs it.
#pragma once

#include "platform/win32_names.h"

void WINAPI ServiceMain(DWORD argumentCount, LPSTR* arguments);

// STOP and SHUTDOWN stop the scheduler; every other control re-reports the
// current state. Returns at once, never waiting for the scheduler.
void WINAPI ServiceCtrlHandler(DWORD control);

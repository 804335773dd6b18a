// A program in the console has no system log of its own to write to.
#include "platform/win32/internal.h"

void PlatformWriteSystemLog(bool, const char*) {}

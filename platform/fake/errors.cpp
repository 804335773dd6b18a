// The fake's codes are those of Windows, with texts of its own.
#include <cstdio>

#include "platform/fake/internal.h"

using namespace fake;

uint32_t PlatformLastError()
{
    return FakeState().lastError;
}

bool PlatformErrorMeansMissing(uint32_t code)
{
    return code == kFakeErrorMissing;
}

bool PlatformErrorMeansHeld(uint32_t code)
{
    return code == kFakeErrorHeld;
}

bool PlatformErrorMeansDenied(uint32_t code)
{
    return code == kFakeErrorDenied;
}

bool PlatformErrorMeansNotAFile(uint32_t)
{
    return false;  // the fake refuses what is no file as access denied, as Windows refuses a folder
}

void PlatformDescribeError(uint32_t code, char* text, size_t size)
{
    const char* meaning = code == kFakeErrorMissing    ? "not there"
                          : code == kFakeErrorHeld     ? "held by another process"
                          : code == kFakeErrorDenied   ? "access denied"
                          : code == kFakeErrorTooLong  ? "too long"
                          : code == kFakeErrorDiskFull ? "disk full"
                          : code == kFakeErrorExists   ? "exists"
                                                       : "failed";
    std::snprintf(text, size, "%s (%u)", meaning, code);
}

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

void PlatformDescribeError(uint32_t code, char* text, size_t size)
{
    const char* meaning = code == kFakeErrorMissing   ? "not there"
                          : code == kFakeErrorHeld    ? "held by another process"
                          : code == kFakeErrorDenied  ? "access denied"
                          : code == kFakeErrorTooLong ? "too long"
                                                      : "failed";
    std::snprintf(text, size, "%s (%u)", meaning, code);
}

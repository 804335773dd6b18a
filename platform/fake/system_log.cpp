// The lines written to the system log, kept for a test to read.
#include "platform/fake/internal.h"

namespace fake {

const std::vector<std::string>& SystemLog()
{
    return FakeState().systemLog;
}

}  // namespace fake

using namespace fake;

void PlatformWriteSystemLog(bool error, const char* text)
{
    FakeState().systemLog.push_back(std::string(error ? "error: " : "warning: ") + text);
}

// The machine's name, as the test gives it.
#include <cstdio>

#include "platform/fake/internal.h"

namespace fake {

void SetMachineName(const char* name)
{
    FakeState().machineName = name;
}

}  // namespace fake

bool PlatformMachineName(char* buffer, size_t size)
{
    const std::string& name = fake::FakeState().machineName;
    if (size == 0) {
        return false;
    }
    buffer[0] = '\0';
    if (name.empty() || name.size() >= size) {
        return false;
    }
    std::snprintf(buffer, size, "%s", name.c_str());
    return true;
}

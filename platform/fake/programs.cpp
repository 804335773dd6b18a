// The programs there are, found by the Windows rules.
#include <cstring>

#include "platform/fake/internal.h"
#include "platform/windows_rules/program_candidates.h"

namespace fake {

// A name with a path is looked up as it is, one without it by the last
// component of each program's path, as the search finds it in a directory.
bool FindFakeProgram(const char* name, char* path, size_t size, void*)
{
    bool withPath = std::strpbrk(name, "\\/:") != nullptr;
    for (const std::string& found : FakeState().foundPrograms) {
        std::string last = found.substr(found.find_last_of("\\/:") + 1);
        if ((withPath ? found : last) == name && found.size() < size) {
            std::memcpy(path, found.c_str(), found.size() + 1);
            return true;
        }
    }
    return false;
}

void SetFoundPrograms(std::vector<std::string> programs)
{
    FakeState().foundPrograms = std::move(programs);
}

}  // namespace fake

using namespace fake;

void PlatformResolveProgram(const char* commandLine, ProgramResolution* resolution)
{
    ResolveWindowsProgram(commandLine, FindFakeProgram, nullptr, resolution);
}

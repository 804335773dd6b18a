#include "scheduler/program_files.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

bool Join(const char* directory, const char* name, char (&path)[kPathSize])
{
    int length = std::snprintf(path, sizeof path, "%s%s", directory, name);
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

}  // namespace

bool ResolveProgramFiles(ProgramFiles* files)
{
    char directory[kPathSize];
    if (PlatformProgramDirectory(directory, sizeof directory) && Join(directory, kTableFileName, files->table) &&
        Join(directory, kSettingsFileName, files->settings) && Join(directory, kLogFileName, files->log)) {
        return true;
    }
    files->table[0] = files->settings[0] = files->log[0] = '\0';
    return false;
}

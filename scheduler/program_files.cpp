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
    if (PlatformProgramDirectory(files->directory, sizeof files->directory) &&
        Join(files->directory, kTableFileName, files->table) &&
        Join(files->directory, kSettingsFileName, files->settings) &&
        Join(files->directory, kLogFileName, files->log) && Join(files->directory, kLockFileName, files->lock)) {
        // The fleet table's name is the longest: a folder whose path leaves
        // no room for it runs no fleet, and the rest as ever.
        if (!Join(files->directory, kFleetTableFileName, files->fleetTable)) {
            files->fleetTable[0] = '\0';
        }
        return true;
    }
    files->directory[0] = files->table[0] = files->fleetTable[0] = files->settings[0] = files->log[0] = files->lock[0] =
        '\0';
    return false;
}

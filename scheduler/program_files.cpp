#include "scheduler/program_files.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

char gTablePath[kPathSize] = "VeskNT.tab";
char gSettingsPath[kPathSize] = "VeskNT.ini";
char gLogPath[kPathSize] = "VeskNT.log";

bool ResolveProgramFile(char* name)
{
    char directory[kPathSize];
    char path[kPathSize];
    if (PlatformProgramDirectory(directory, sizeof directory)) {
        int length = std::snprintf(path, sizeof path, "%s%s", directory, name);
        if (length > 0 && static_cast<size_t>(length) < sizeof path) {
            std::memcpy(name, path, static_cast<size_t>(length) + 1);
            return true;
        }
    }
    name[0] = '\0';
    return false;
}

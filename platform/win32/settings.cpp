// The settings file, read by the system's profile reader key by key. Runs on
// the scheduler's thread and in the table check.
#include <cstdio>
#include <new>

#include "platform/win32/internal.h"
#include "platform/windows_rules/profile_reader.h"

namespace {

// The system's profile reader reads the file by its path, key by key,
// while the handle it was judged on holds it, so that it cannot be deleted
// or replaced meanwhile.
struct SettingsFile {
    char path[kPathSize];
    HANDLE held;
};

// The file an open handle reads; none for a file without keys.
const SettingsFile* FileOf(SettingsHandle settings)
{
    return reinterpret_cast<const SettingsFile*>(settings);
}

}  // namespace

bool PlatformOpenSettings(FileHandle file, const char* path, uint64_t maxSize, SettingsHandle* settings, uint64_t* size)
{
    *settings = 0;
    if (file == kNoFile) {
        return true;  // missing or unreadable: no keys
    }
    HANDLE held = reinterpret_cast<HANDLE>(file);
    DWORD high = 0;
    DWORD low = GetFileSize(held, &high);
    if (low != INVALID_FILE_SIZE || GetLastError() == NO_ERROR) {
        *size = (static_cast<uint64_t>(high) << 32) | low;
        if (*size > maxSize) {
            CloseHandle(held);
            return false;
        }
    }
    SettingsFile* settingsFile = new (std::nothrow) SettingsFile;
    if (settingsFile != nullptr && std::snprintf(settingsFile->path, sizeof settingsFile->path, "%s", path) <
                                       static_cast<int>(sizeof settingsFile->path)) {
        settingsFile->held = held;
        *settings = reinterpret_cast<SettingsHandle>(settingsFile);
    } else {
        delete settingsFile;
        CloseHandle(held);
    }
    return true;
}

uint32_t PlatformReadProfileString(SettingsHandle settings, const char* section, const char* key,
                                   const char* defaultValue, char* buffer, uint32_t size)
{
    const SettingsFile* file = FileOf(settings);
    if (file == nullptr) {
        return static_cast<uint32_t>(std::snprintf(buffer, size, "%s", defaultValue));
    }
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, file->path);
}

uint32_t PlatformReadProfileRawString(SettingsHandle settings, const char* section, const char* key, char* buffer,
                                      uint32_t size)
{
    // The system gives the section's lines as "name=value", each value as
    // the file holds it; read as a section of their own by the same rules.
    const SettingsFile* file = FileOf(settings);
    // Static: it is large, and only the table checker asks, on one thread. A
    // section longer than the buffer is cut, and a key beyond the cut reads
    // as missing.
    static char lines[65536];
    DWORD length = file != nullptr ? GetPrivateProfileSectionA(section, lines + 1, sizeof lines - 1, file->path) : 0;
    lines[0] = '\n';
    for (DWORD i = 1; i <= length; ++i) {
        if (lines[i] == '\0') {
            lines[i] = '\n';
        }
    }
    return ReadProfileRawString(lines, length + 1, nullptr, key, buffer, size);
}

uint32_t PlatformReadProfileKeyNames(SettingsHandle settings, const char* section, char* buffer, uint32_t size)
{
    const SettingsFile* file = FileOf(settings);
    if (file == nullptr || size < 2) {
        if (size > 1) {
            buffer[0] = buffer[1] = '\0';
        }
        return 0;
    }
    // A null key asks for the names of the section's keys.
    return GetPrivateProfileStringA(section, nullptr, "", buffer, size, file->path);
}

void PlatformCloseSettings(SettingsHandle settings)
{
    SettingsFile* file = reinterpret_cast<SettingsFile*>(settings);
    if (file != nullptr) {
        CloseHandle(file->held);
        delete file;
    }
}

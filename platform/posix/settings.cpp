// The settings file, read whole at the open and answered from memory by the
// profile reader of the Windows rules. Runs on the scheduler's thread.
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/posix/internal.h"
#include "platform/windows_rules/profile_reader.h"
#include "platform/windows_rules/profile_text.h"

using namespace posix;

namespace {

// The settings file's text, read whole once and decoded as the Windows
// profile reader decodes it.
struct SettingsText {
    char* text;
    size_t length;
};

// What the readers read: the open file's text, or none for a file without keys.
SettingsText TextOf(SettingsHandle settings)
{
    static char none[] = "";
    const SettingsText* text = reinterpret_cast<const SettingsText*>(settings);
    return text != nullptr ? *text : SettingsText{none, 0};
}

}  // namespace

bool PlatformOpenSettings(FileHandle file, const char*, uint64_t maxSize, SettingsHandle* settings, uint64_t* size)
{
    *settings = 0;
    if (file == kNoFile) {
        return true;  // missing or unreadable: no keys
    }
    int descriptor = static_cast<int>(file);
    struct stat status;
    bool withinLimit = true;
    if (fstat(descriptor, &status) == 0) {
        *size = static_cast<uint64_t>(status.st_size);
        withinLimit = *size <= maxSize;
        if (withinLimit) {
            size_t capacity = static_cast<size_t>(status.st_size);
            char* raw = new (std::nothrow) char[capacity + 1];
            size_t length = 0;
            if (raw != nullptr && ReadWhole(descriptor, raw, capacity, &length)) {
                SettingsText* text = new (std::nothrow) SettingsText{nullptr, 0};
                char* decoded = new (std::nothrow) char[DecodedProfileTextSize(length)];
                if (text != nullptr && decoded != nullptr) {
                    *text = {decoded, DecodeProfileText(raw, length, decoded)};
                    *settings = reinterpret_cast<SettingsHandle>(text);
                } else {
                    delete text;
                    delete[] decoded;
                }
            }
            delete[] raw;
        }
    }
    close(descriptor);
    return withinLimit;
}

uint32_t PlatformReadProfileString(SettingsHandle settings, const char* section, const char* key,
                                   const char* defaultValue, char* buffer, uint32_t size)
{
    SettingsText text = TextOf(settings);
    return ReadProfileString(text.text, text.length, section, key, defaultValue, buffer, size);
}

uint32_t PlatformReadProfileRawString(SettingsHandle settings, const char* section, const char* key, char* buffer,
                                      uint32_t size)
{
    SettingsText text = TextOf(settings);
    return ReadProfileRawString(text.text, text.length, section, key, buffer, size);
}

uint32_t PlatformReadProfileKeyNames(SettingsHandle settings, const char* section, char* buffer, uint32_t size)
{
    SettingsText text = TextOf(settings);
    return ReadProfileKeyNames(text.text, text.length, section, buffer, size);
}

void PlatformCloseSettings(SettingsHandle settings)
{
    SettingsText* text = reinterpret_cast<SettingsText*>(settings);
    if (text != nullptr) {
        delete[] text->text;
        delete text;
    }
}

// Settings files read from memory by the profile reader of the Windows rules,
// with the keys read recorded.
#include "platform/fake/internal.h"
#include "platform/windows_rules/profile_reader.h"
#include "platform/windows_rules/profile_text.h"

namespace {

// Allocated by PlatformOpenSettings and owned through the handle, which is its address, until
// PlatformCloseSettings deletes it.
struct SettingsSnapshot {
    std::string text;
};

// What the readers read: the snapshot's text, or none for a file without keys.
const std::string& TextOf(SettingsHandle settings)
{
    // Static, because a reference to it is returned and must outlast the call.
    static const std::string none;
    const SettingsSnapshot* snapshot = reinterpret_cast<const SettingsSnapshot*>(settings);
    return snapshot != nullptr ? snapshot->text : none;
}

}  // namespace

namespace fake {

const std::vector<std::string>& ProfileKeysRead()
{
    return FakeState().profileKeysRead;
}

}  // namespace fake

using namespace fake;

bool PlatformOpenSettings(FileHandle handle, const char*, uint64_t maxSize, SettingsHandle* settings, uint64_t* size)
{
    *settings = 0;
    const File* file = handle == kNoFile ? nullptr : Opened(handle);
    if (file == nullptr) {
        // A missing file is no failure: the handle stays 0, TextOf turns that into an empty text,
        // and the readers find no keys.
        return true;
    }
    // Copied before the handle is closed, as the pointer was obtained through it. The handle is
    // used up from here on, even if the size is refused below.
    const File settingsFile = *file;
    PlatformCloseFile(handle);
    *size =
        settingsFile.apparentSize >= 0 ? static_cast<uint64_t>(settingsFile.apparentSize) : settingsFile.content.size();
    // A test can claim a size without supplying the bytes: an apparentSize of 5000 with a maxSize
    // of 4096 is refused however short the content is. A negative apparentSize means the content's
    // own size, and a size equal to maxSize passes.
    if (*size > maxSize) {
        return false;
    }
    std::string decoded(DecodedProfileTextSize(settingsFile.content.size()), '\0');
    // The string is first made as large as DecodedProfileTextSize asks, then cut to the length
    // that was really decoded.
    decoded.resize(DecodeProfileText(settingsFile.content.data(), settingsFile.content.size(), decoded.data()));
    *settings = reinterpret_cast<SettingsHandle>(new SettingsSnapshot{decoded});
    return true;
}

uint32_t PlatformReadProfileString(SettingsHandle settings, const char* section, const char* key,
                                   const char* defaultValue, char* buffer, uint32_t size)
{
    // Only this reader records its keys, and it does so before the lookup, so a key that the file
    // lacks is listed too.
    FakeState().profileKeysRead.push_back(key);
    const std::string& text = TextOf(settings);
    return ReadProfileString(text.data(), text.size(), section, key, defaultValue, buffer, size);
}

uint32_t PlatformReadProfileRawString(SettingsHandle settings, const char* section, const char* key, char* buffer,
                                      uint32_t size)
{
    const std::string& text = TextOf(settings);
    return ReadProfileRawString(text.data(), text.size(), section, key, buffer, size);
}

uint32_t PlatformReadProfileKeyNames(SettingsHandle settings, const char* section, char* buffer, uint32_t size)
{
    const std::string& text = TextOf(settings);
    return ReadProfileKeyNames(text.data(), text.size(), section, buffer, size);
}

void PlatformCloseSettings(SettingsHandle settings)
{
    // Handle 0, from a missing file, becomes a null pointer, and deleting that does nothing.
    delete reinterpret_cast<SettingsSnapshot*>(settings);
}

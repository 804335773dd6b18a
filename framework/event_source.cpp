// The event source VeskNT, which makes the program the message file of its
// events so that Event Viewer shows them as text. The key is this program's
// to write and to delete only when it is absent or names this program as its
// message file: a key of the same name that another program made (with a
// message file of its own, or with none and values of its own) is said and
// left as it is.
#include <cstdio>
#include <cstring>

#include "framework/messages.h"
#include "framework/service_registration.h"

namespace {

// Where the event log finds the messages of a source.
constexpr char kEventSourceKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\VeskNT";
constexpr char kEventMessageFile[] = "EventMessageFile";
constexpr char kTypesSupported[] = "TypesSupported";
constexpr DWORD kEventTypes = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

enum class EventSource { ForProgram, ForAnother, WithoutMessageFile };

// Whose the source of `key` is, by its message file; `registered` receives
// that file as the key names it (its variables expanded).
EventSource JudgeEventSource(HKEY key, const char* program, char (&registered)[kPathSize])
{
    char value[kPathSize];
    DWORD size = sizeof value;
    DWORD type = 0;
    if (RegQueryValueExA(key, kEventMessageFile, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
        registered[0] = '\0';
        return EventSource::WithoutMessageFile;
    }
    value[sizeof value - 1] = '\0';
    DWORD expanded = ExpandEnvironmentStringsA(value, registered, kPathSize);
    if (expanded == 0 || expanded > kPathSize) {
        std::snprintf(registered, kPathSize, "%s", value);
    }
    char mine[kPathSize];
    char theirs[kPathSize];
    CanonicalPath(program, mine);
    CanonicalPath(registered, theirs);
    return std::strcmp(mine, theirs) == 0 ? EventSource::ForProgram : EventSource::ForAnother;
}

void SayEventSourceIsAnothers(EventSource source, const char* registered)
{
    if (source == EventSource::ForAnother) {
        Print(kConsoleEventSourceForAnother, registered);
    } else {
        Print(kConsoleEventSourceWithoutMessageFile);
    }
}

}  // namespace

void RegisterEventMessages(const char* program)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        &key, &disposition) != ERROR_SUCCESS) {
        return;  // the events are written all the same, shown without their text
    }
    // A key that was there before this call is judged; one it made is its own.
    char registered[kPathSize] = "";
    EventSource source =
        disposition == REG_CREATED_NEW_KEY ? EventSource::ForProgram : JudgeEventSource(key, program, registered);
    if (source == EventSource::ForProgram) {
        RegSetValueExA(key, kEventMessageFile, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(program),
                       static_cast<DWORD>(std::strlen(program) + 1));
        RegSetValueExA(key, kTypesSupported, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kEventTypes),
                       sizeof kEventTypes);
    } else {
        SayEventSourceIsAnothers(source, registered);
    }
    RegCloseKey(key);
}

void RemoveEventMessages(const char* program)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return;  // none: nothing to remove
    }
    char registered[kPathSize];
    EventSource source = JudgeEventSource(key, program, registered);
    RegCloseKey(key);
    if (source == EventSource::ForProgram) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEventSourceKey);
    } else {
        SayEventSourceIsAnothers(source, registered);
    }
}

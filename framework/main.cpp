// The entry point: the first argument selects one action; only the table
// check looks at a second one.
#include "check/table_check.h"
#include "framework/command_words.h"
#include "framework/debug_mode.h"
#include "framework/service_commands.h"
#include "framework/usage.h"

int main(int argc, char* argv[])
{
    const char* argument = argc >= 2 ? argv[1] : nullptr;
    if (argument == nullptr) {
        PrintUsage();
    } else if (SelectsCommandWord(argument, kWordInstall)) {
        InstallService();
    } else if (SelectsCommandWord(argument, kWordRemove)) {
        RemoveService();
    } else if (SelectsCommandWord(argument, kWordDebug)) {
        return RunDebugMode();
    } else if (SelectsCommandWord(argument, kWordStartService)) {
        RunService();
    } else if (SelectsCommandWord(argument, kWordAutoStart)) {
        StartServiceAutomatically();
    } else if (SelectsCommandWord(argument, kWordCheck)) {
        ProgramFiles files;
        return RunTableCheck(ResolveProgramFiles(&files) ? &files : nullptr, argc >= 3 ? argv[2] : nullptr);
    } else {
        PrintUsage();
    }
    return 0;
}

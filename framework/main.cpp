// The entry point: the first argument selects one action; only the table
// check (a table, then a settings file), the status and the package's
// preparation and restore look at the arguments after it, -install at
// -account NAME behind it, and -run at its entry and -wait. The exit status
// is the action's.
#include "check/status_report.h"
#include "check/table_check.h"
#include "framework/command_words.h"
#include "framework/debug_mode.h"
#include "framework/run_command.h"
#include "framework/service_commands.h"
#include "framework/usage.h"

int main(int argc, char* argv[])
{
    const char* argument = argc >= 2 ? argv[1] : nullptr;
    if (argument == nullptr) {
        PrintUsage();
    } else if (SelectsCommandWord(argument, kWordInstall)) {
        return InstallService(argc - 2, argv + 2);
    } else if (SelectsCommandWord(argument, kWordRemove)) {
        return RemoveService();
    } else if (SelectsCommandWord(argument, kWordDebug)) {
        return RunDebugMode();
    } else if (SelectsCommandWord(argument, kWordStartService)) {
        RunService();
    } else if (SelectsCommandWord(argument, kWordAutoStart)) {
        return StartServiceAutomatically();
    } else if (SelectsCommandWord(argument, kWordRun)) {
        return RunEntryNow(argc - 2, argv + 2);
    } else if (SelectsCommandWord(argument, kWordCheck)) {
        ProgramFiles files;
        CheckedService service;
        return RunTableCheck(ResolveProgramFiles(&files) ? &files : nullptr, argc >= 3 ? argv[2] : nullptr,
                             argc >= 4 ? argv[3] : nullptr, FindServiceForCheck(&service) ? &service : nullptr);
    } else if (SelectsCommandWord(argument, kWordStatus)) {
        ProgramFiles files;
        CheckedService service;
        bool json = argc >= 3 && SelectsCommandWord(argv[2], kWordJson);
        return RunStatus(ResolveProgramFiles(&files) ? &files : nullptr, json,
                         FindServiceForCheck(&service) ? &service : nullptr);
    } else if (SelectsCommandWord(argument, kWordPackagePrepare)) {
        return PreparePackageUpgrade(argc >= 3 ? argv[2] : nullptr);
    } else if (SelectsCommandWord(argument, kWordPackageRemove)) {
        return RemoveForPackage();
    } else if (SelectsCommandWord(argument, kWordPackageFinish)) {
        return FinishPackageInstall();
    } else if (SelectsCommandWord(argument, kWordPackageCommit)) {
        return ForgetPackageUpgrade();
    } else if (SelectsCommandWord(argument, kWordPackageStop)) {
        return StopForPackageRollback();
    } else if (SelectsCommandWord(argument, kWordPackageRestore)) {
        return RestoreAfterFailedUpgrade(argc >= 3 ? argv[2] : nullptr);
    } else {
        PrintUsage();
    }
    return 0;
}

/*
 * Puts the platform layer's answers about the service's account into the check's printed lines and
 * warnings, where CountServiceAccount's result decides which line ReportServiceAccount prints and
 * only a plain No brings a warning.
 */
#include "check/account_report.h"

#include <cstdio>
#include <string>

#include "check/check_messages.h"
#include "check/report_text.h"
#include "platform/platform.h"

bool CountServiceAccount(const CheckedService& service)
{
    // An empty SID ends the test here, before the platform is asked.
    return service.sid[0] != '\0' && PlatformCountServiceAccount(service.sid);
}

void ReportServiceAccount(const CheckedService& service, bool counted)
{
    std::printf(counted ? kCheckServiceAccount : kCheckServiceAccountUnknown, service.account);
}

void ReportServiceMayRun(const char* program, std::string* text, int* warnings)
{
    if (PlatformServiceMayRun(program) == AccountMay::No) {
        text->append(kCheckServiceMayNotRun);
        ++*warnings;
    }
}

void ReportServiceMayWriteOutput(Check* check, const char* output)
{
    // The folder as the scheduler finds it: a full path, or one in the program's directory.
    std::string folder = output;
    // A relative folder is appended with no separator put between, so the directory's text has to
    // end in one.
    if (!PlatformIsFullPath(output)) {
        char directory[kPathSize];
        if (!PlatformProgramDirectory(directory, sizeof directory)) {
            return;
        }
        folder = directory + folder;
    }
    // Set by the call below, it picks between the warnings for making the folder and for writing
    // in it.
    bool missing = false;
    if (PlatformServiceMayWriteIn(folder.c_str(), &missing) == AccountMay::No) {
        Warn(check, missing ? kCheckServiceMayNotMakeOutput : kCheckServiceMayNotWriteOutput,
             Shown(check, folder).c_str());
    }
}

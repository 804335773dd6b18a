// A platform without a service controller: the service words only say so.
#include <cstdio>

#include "framework/messages.h"
#include "framework/service_commands.h"
#include "framework/service_names.h"

namespace {
int SayNoServiceController()
{
    std::printf(kConsoleNoServiceController, kDisplayName);
    return 1;
}
}  // namespace

int InstallService(int, char* const*)
{
    return SayNoServiceController();
}
int RemoveService()
{
    return SayNoServiceController();
}
int StartServiceAutomatically()
{
    return SayNoServiceController();
}
void RunService()
{
    SayNoServiceController();
}
int PreparePackageUpgrade(const char*)
{
    return SayNoServiceController();
}
int RemoveForPackage()
{
    return SayNoServiceController();
}
int FinishPackageInstall()
{
    return SayNoServiceController();
}
int ForgetPackageUpgrade()
{
    return SayNoServiceController();
}
int StopForPackageRollback()
{
    return SayNoServiceController();
}
int RestoreAfterFailedUpgrade(const char*)
{
    return SayNoServiceController();
}

// No service controller registers a service here: the check judges as the
// account it runs as, which is the scheduler's (a systemd unit's User=).
bool FindServiceForCheck(CheckedService*)
{
    return false;
}

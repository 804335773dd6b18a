// A platform without a service controller: the service words only say so.
#include <cstdio>

#include "framework/messages.h"
#include "framework/service_commands.h"
#include "framework/service_names.h"

namespace {
void SayNoServiceController()
{
    std::printf(kConsoleNoServiceController, kDisplayName);
}
}  // namespace

void InstallService()
{
    SayNoServiceController();
}
void RemoveService()
{
    SayNoServiceController();
}
void StartServiceAutomatically()
{
    SayNoServiceController();
}
void RunService()
{
    SayNoServiceController();
}

// The service actions of the command line.
#pragma once

void InstallService();
void RemoveService();
// The installed service to start with Windows, and started now (for the
// installer package's START=auto; Wine's sc.exe cannot configure a service).
void StartServiceAutomatically();
void RunService();

// The service actions of the command line.
#pragma once

void InstallService();
void RemoveService();
void RunService();

// The service actions of the command line. Each returns the process's exit
// status: 0 when it has done its work, the Win32 code of what failed
// otherwise (natively, where there is no service controller, 1).
#pragma once

#include "check/account_report.h"

// -install, with the `count` arguments after it: the account of -account
// NAME, or without one LocalSystem for a new registration and the account it
// has for one that is there.
int InstallService(int count, char* const* arguments);
int RemoveService();
// The installed service to start with Windows, and started now (for the
// installer package's START=auto; Wine's sc.exe cannot configure a service).
int StartServiceAutomatically();
void RunService();

// The steps of the installer package, which no help text names: before the
// older product of an upgrade is removed (the service of `program`, the
// file the package installs, stopped, and what it did noted beside it), the
// package's removal (the service left registered while an upgrade is under
// way), the end of an installation (the service as it was before the
// upgrade, its failure actions where there are none), and the end of the
// installation's script (the note forgotten). For a rollback: the service
// stopped before the installer takes the newer program back, and then the
// service of `program` as it was before the upgrade, or none where the
// installer brought no program back.
int PreparePackageUpgrade(const char* program);
int RemoveForPackage();
int FinishPackageInstall();
int ForgetPackageUpgrade();
int StopForPackageRollback();
int RestoreAfterFailedUpgrade(const char* program);

// The service VeskNT where it is registered for this program, with its
// account's name and SID, for -check to judge as that account: false where
// there is none (natively never one), or it is another program's. An account
// whose SID cannot be found comes with an empty SID.
bool FindServiceForCheck(CheckedService* service);

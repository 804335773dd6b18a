// What -install counts as VeskNT's own in the program's folder, so that it
// sets the rights of a folder only where they reach nothing of anyone
// else's: Windows hands a folder's new rights down to everything it holds.
// Portable, so that the rules run as tables on every build; the Windows
// side (folder_protection.cpp) reads the folder and the system's folders.
#pragma once

// A name that VeskNT makes or installs beside its program, without regard to
// the case of A-Z: the program VeskNT.exe, the table VeskNT.tab, the settings
// VeskNT.ini, the log VeskNT.log and its renamed copies VeskNT.log.1 to
// VeskNT.log.99, the lock VeskNT.lock, the upgrade's note VeskNT.upgrade, the
// notes README-Windows.txt, the examples VeskNT.example.tab and
// VeskNT.example.ini, the state VeskNT.state (with VeskNT.state.new,
// its write before the rename, and VeskNT.state.bad, one set aside), the
// fleet table VeskNT.fleet.tab, the metrics VeskNT.prom (with
// VeskNT.prom.new) and the socket of requests VeskNT.sock (natively; a
// pipe on Windows, which is no file). `program` is the running
// program's own file name, which counts too when it has been renamed. The
// folder of job output is judged apart: it is a folder, not a file.
bool IsOwnFileName(const char* name, const char* program);

// What each of those names is to the service's account, which -install
// gives rights by (framework/folder_rights.h): the program; the files that
// say what runs (the table, the settings, the fleet table); the files the
// scheduler writes (the log and its renamed copies, the lock, the state, the
// metrics, the socket); and what the installer leaves (the notes, the examples, the
// upgrade's note). None for a name that is not VeskNT's.
enum class OwnFile { None, Program, Configuration, Written, Installed };
OwnFile OwnFileOf(const char* name, const char* program);

// True when the folder `folder` is `other` or lies above it, both full paths
// without a separator at their end, compared without regard to the case of
// A-Z (callers on Windows give both in the system's capitals, so that every
// letter compares). "C:\A" is above "C:\A\B", not above "C:\AB".
bool IsSameOrAbove(const char* folder, const char* other);

// True for the root of a drive ("C:", "C:\") or of a share ("\\server\share"),
// with or without the separator at its end.
bool IsRootPath(const char* path);

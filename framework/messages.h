// Every text of the service framework: the console messages, the strings of
// its error events and the form of an error text.
#pragma once

// The help text; the usage lines take the service name.
inline constexpr char kUsageBanner[] = "VeskNT version %s - a time-based job scheduler for Windows NT\r\n";
inline constexpr char kUsageAbout[] = "This is a simple NT service looks-like UNIX vesk.\r\n";
inline constexpr char kUsageCopy[] = "You need to copy VeskNT.exe and VeskNT.tab to one directory\r\n";
inline constexpr char kUsageRun[] = "and run: \"VeskNT.exe -install\"\r\n";
inline constexpr char kUsageEnjoy[] = "Enjoy! :)\r\n";
inline constexpr char kUsageParameters[] = "Command line parameters: \r\n";
inline constexpr char kUsageInstall[] = "%s -install          to install the service\n";
inline constexpr char kUsageRemove[] = "%s -remove           to remove the service\n";
inline constexpr char kUsageDebug[] = "%s -debug <params>   to run as a console app for debugging\n";
inline constexpr char kUsageCheck[] = "%s -check [file]     to check a schedule table\n";
inline constexpr char kUsageStatus[] = "%s -status [json]    to show what each entry did last and when it is due\n";
inline constexpr char kUsageAutoStart[] = "%s -autostart        to start the installed service now and with Windows\n";
inline constexpr char kUsageRunNow[] =
    "%s -run N [-wait]    to have the scheduler start line N of the table, or RunK, now\n";

// Debug mode; they take the display name.
inline constexpr char kConsoleDebugging[] = "Debugging %s.\n";
inline constexpr char kConsoleStopping[] = "Stopping %s.\n";
// A run that cannot begin; the first takes the program directory, the second
// the longest path of a file.
inline constexpr char kConsoleAlreadyRunning[] = "Another scheduler runs from %s, so this one does not start.\n";
// The directory, the lock file's name and the system's reason.
inline constexpr char kConsoleLockUnavailable[] =
    "The lock %s%s, which keeps a second scheduler out, cannot be had (%s), so this one does not start.\n";
// After it, where this account may not open the lock or something else is
// in its place: what to remove (the directory, the lock file's name).
inline constexpr char kConsoleLockRemedy[] =
    "It may have been left by another account's run: once no scheduler runs from %s, remove %s%s, and this one can "
    "start.\n";
// A run that stopped because another scheduler holds the lock file now in
// the directory (the directory).
inline constexpr char kConsoleLockTakenOver[] =
    "The lock of %s was replaced and another scheduler holds it, so this one stopped.\n";
inline constexpr char kConsoleDirectoryTooLong[] =
    "The program directory's path is too long for the paths of its files (at most %d characters), so the scheduler "
    "does not start.\n";

// The service words on a platform without a service controller.
inline constexpr char kConsoleNoServiceController[] = "%s runs as a service only on Windows; use -debug here.\n";

// Installation and removal; they take the display name or an error text.
inline constexpr char kConsoleUnableToInstall[] = "Unable to install %s - %s\n";
inline constexpr char kConsoleOpenSCManagerFailed[] = "OpenSCManager failed - %s\n";
inline constexpr char kConsoleCreateServiceFailed[] = "CreateService failed - %s\n";
inline constexpr char kConsoleInstalled[] = "%s installed.\n";
// The account of -install -account NAME: the first two take the name given
// (or nothing) and the accounts taken, the third the display name and the
// account, the last the account and an error text.
inline constexpr char kConsoleAccountMissing[] = "-account needs the name of an account: %s\n";
inline constexpr char kConsoleAccountRefused[] = "%s is no account the service can run as; it runs as %s\n";
inline constexpr char kAccountChoices[] =
    "LocalSystem (the default), NT SERVICE\\VeskNT, NT AUTHORITY\\LocalService, NT AUTHORITY\\NetworkService or a "
    "managed service account DOMAIN\\name$, none of which has a password. An account that has one is not taken: no "
    "password is ever given on the command line or kept.";
inline constexpr char kConsoleRunsAs[] = "%s runs as %s.\n";
inline constexpr char kConsoleAccountNotFound[] =
    "The account %s cannot be found, so the rights of the program's folder are left as they are - %s\n";
inline constexpr char kConsoleOpenServiceFailed[] = "OpenService failed - %s\n";
inline constexpr char kConsoleStoppingService[] = "Stopping %s.";
inline constexpr char kConsoleStillStopping[] = ".";
inline constexpr char kConsoleStopped[] = "\n%s stopped.\n";
inline constexpr char kConsoleFailedToStop[] = "\n%s failed to stop.\n";
inline constexpr char kConsoleRemoved[] = "%s removed.\n";
inline constexpr char kConsoleDeleteServiceFailed[] = "DeleteService failed - %s\n";
inline constexpr char kConsoleChangeServiceConfigFailed[] = "ChangeServiceConfig failed - %s\n";
inline constexpr char kConsoleStartsWithWindows[] = "%s starts with Windows.\n";
inline constexpr char kConsoleStartServiceFailed[] = "StartService failed - %s\n";
inline constexpr char kConsoleStarted[] = "%s started.\n";
// What a registration of the service name is; the first takes the display
// name, the second the service name and the registered command line.
inline constexpr char kConsoleRegisteredForThisProgram[] = "%s is registered for this program already.\n";
inline constexpr char kConsoleRegisteredForAnother[] =
    "The service %s is registered for another program, %s; it is left as it is.\n";
inline constexpr char kConsoleQueryServiceConfigFailed[] = "QueryServiceConfig failed - %s\n";
// The program directory's rights at -install; they take its path, the
// second also the service's account, and the fourth and fifth what it
// holds: a folder of the system's, or the first name that is not one of
// VeskNT's own files.
inline constexpr char kConsoleFolderProtected[] =
    "%s may be changed by the system and the administrators alone, and its users may run the program.\n";
inline constexpr char kConsoleFolderProtectedForAccount[] =
    "%s may be changed by the system and the administrators alone; %s may read it, make files in it and change the "
    "files the scheduler writes, and its users may run the program.\n";
inline constexpr char kConsoleFolderIsRoot[] =
    "%s is the root of a drive or of a share, whose rights are left as they are: give VeskNT a folder of its own.\n";
inline constexpr char kConsoleFolderIsSystem[] =
    "%s is a folder of the system's, whose rights are left as they are: give VeskNT a folder of its own.\n";
inline constexpr char kConsoleFolderHoldsSystem[] =
    "%s holds %s, a folder of the system's, so its rights are left as they are: give VeskNT a folder of its own.\n";
inline constexpr char kConsoleFolderIsShared[] =
    "%s holds %s, which is not one of VeskNT's own files, so its rights are left as they are: give VeskNT a folder "
    "of its own.\n";
inline constexpr char kConsoleProtectFailed[] = "The rights of the program's folder could not be set - %s\n";
// The event source of another program: the first takes that program's path.
inline constexpr char kConsoleEventSourceForAnother[] =
    "The event source VeskNT is registered for another program, %s; it is left as it is.\n";
inline constexpr char kConsoleEventSourceWithoutMessageFile[] =
    "The event source VeskNT is registered without a message file, by another program; it is left as it is.\n";
// After a failure for want of rights (a console that is not elevated).
inline constexpr char kConsoleNeedsAdministrator[] =
    "This needs an administrator's rights: run it from a console opened as administrator.\n";
// The failure actions that -autostart and the package set where there are none.
inline constexpr char kConsoleRestartsAfterFailure[] =
    "%s is restarted a minute after it fails, for its first two failures in a day.\n";
// The steps of the installer package; the first five take the display name.
inline constexpr char kConsoleKeptForUpgrade[] = "%s stays registered for the upgrade under way.\n";
inline constexpr char kConsoleStartTypeRestored[] = "%s starts as it did before the upgrade.\n";
inline constexpr char kConsoleNotRegisteredBefore[] = "%s was not registered before the upgrade that failed.\n";
inline constexpr char kConsoleLeftForOlderVersion[] =
    "%s is left as it is until the older version is back, whose rollback starts it as it was.\n";
inline constexpr char kConsoleNoProgramAfterRollback[] =
    "%s has no program left after the upgrade that failed, as the older version did not come back.\n";
inline constexpr char kConsoleQueryServiceStatusFailed[] = "QueryServiceStatus failed - %s\n";
inline constexpr char kConsoleNoteNotWritten[] = "The note of the upgrade could not be written - %s\n";
// A file under the note's name that is not the note: it takes the file's
// path and one of the reasons, the last of which takes an account, the one
// before it the system's error text.
inline constexpr char kConsoleNoteIgnored[] = "%s is no note of an upgrade and is ignored: %s.\n";
inline constexpr char kNoteNotAFile[] = "it is not a file";
inline constexpr char kNoteIsLink[] = "it is a link, or has other names";
inline constexpr char kNoteTooOld[] = "it was written more than ten minutes ago";
inline constexpr char kNoteUnreadable[] = "it cannot be read (%s)";
inline constexpr char kNoteChangeable[] = "%s may change it or its folder";

// VeskNT -run: a start asked of the scheduler that runs from the folder.
// What is asked is named as "line 12 of C:\Tools\VeskNT\VeskNT.tab",
// "line 3 of C:\Tools\VeskNT\VeskNT.fleet.tab" or "Run3 of
// C:\Tools\VeskNT\VeskNT.ini".
inline constexpr char kRunLineName[] = "line %u of %s";
inline constexpr char kRunKeyName[] = "Run%u of %s";
inline constexpr char kConsoleRunUsage[] =
    "-run needs a line of the table as VeskNT -check numbers them, F and a line of the fleet table, or a key Run0 "
    "to Run31 of the startup list, and takes -wait after it: %s -run 12, %s -run F3, %s -run Run3 -wait\n";
inline constexpr char kConsoleRunNoSuchLine[] = "%s has no line %u, so nothing was asked.\n";
inline constexpr char kConsoleRunNoSuchKey[] = "%s has no value for Run%u in section Startup, so nothing was asked.\n";
// The entry's file and the system's reason.
inline constexpr char kConsoleRunCannotRead[] = "%s cannot be read (%s), so nothing was asked.\n";
inline constexpr char kConsoleRunTooLarge[] = "%s is too large to be read, so nothing was asked.\n";
// The program folder; the fourth with what serves the endpoint (its
// process, its account, its program); the fifth with the system's reason.
inline constexpr char kConsoleRunNoScheduler[] = "No scheduler runs from %s, so nothing was started.\n";
inline constexpr char kConsoleRunFolderUnusable[] =
    "The program folder %s cannot be opened (%s), so nothing was asked.\n";
inline constexpr char kConsoleRunNotAllowed[] =
    "The scheduler that runs from %s takes requests only from the system (natively root), the administrators "
    "from an elevated console, and the account it runs as; this account may not ask, so nothing was started.\n";
inline constexpr char kConsoleRunNotTheScheduler[] =
    "What answers requests for %s is not its scheduler but process %u of %s (%s), so nothing was sent to it.\n";
// Something of the account given in the socket's place, which no process
// serves as one (natively a link or a file).
inline constexpr char kConsoleRunNotAnEndpoint[] =
    "What lies in place of the scheduler's socket in %s is no socket but something of %s, so nothing was sent to "
    "it.\n";
inline constexpr char kConsoleRunUnreachable[] = "The scheduler that runs from %s cannot be reached (%s).\n";
// What the scheduler answered; most take the entry's name, capitalised by
// the first letter of the sentence.
inline constexpr char kConsoleRunStarted[] = "Started %s: \"%s\".\n";
inline constexpr char kConsoleRunUnwatched[] =
    "Its end cannot be waited for: the system could not watch the job, which runs on.\n";
inline constexpr char kConsoleRunEnded[] = "It ended with exit code %s after %s s%s.\n";
inline constexpr char kConsoleRunEndedBySignal[] =
    "It was ended by signal %u (%s) after %s s%s; the exit status is %d, 128 and the signal.\n";
inline constexpr char kConsoleRunTimedOut[] = "It reached its time limit and was ended: ";
inline constexpr char kConsoleRunOutputAt[] = "; its output is in \"%s\"";
inline constexpr char kConsoleRunSkipped[] =
    "Did not start %s: its job still runs since %s, and Overlap=skip starts no second one beside it.\n";
inline constexpr char kConsoleRunStartFailed[] = "Could not start %s: %s\n";
inline constexpr char kConsoleRunNoSuchLineNow[] =
    "The table that the scheduler reads now has no %s, so nothing was started.\n";
inline constexpr char kConsoleRunNoSuchKeyNow[] =
    "The startup list that the scheduler read at its start has no %s (it reads the settings only then), so "
    "nothing was started.\n";
inline constexpr char kConsoleRunNotAnEntry[] =
    "The scheduler reads %s as no entry (VeskNT -check says why), so nothing was started.\n";
inline constexpr char kConsoleRunLineChanged[] =
    "The scheduler reads %s otherwise now: it changed as it was asked for, so nothing was started. Ask again.\n";
inline constexpr char kConsoleRunKeyChanged[] =
    "The scheduler read %s otherwise at its start, when it reads the settings: restart it for this value to "
    "count. Nothing was started.\n";
inline constexpr char kConsoleRunTableUnread[] =
    "The scheduler does not read its table now (its log says why), so nothing was started.\n";
inline constexpr char kConsoleRunFleetTableUnread[] =
    "The scheduler does not read its fleet table now (its log says why), so nothing was started.\n";
inline constexpr char kConsoleRunNoSuchFleetLineNow[] =
    "The fleet table that the scheduler reads now has no %s, so nothing was started.\n";
// A fleet line asked for runs here, whichever host holds its minute.
inline constexpr char kConsoleRunFleetLineHere[] = "It runs on this host, without a claim of the fleet.\n";
inline constexpr char kConsoleRunStopped[] = "The scheduler stopped before it answered; a job it started runs on.\n";
inline constexpr char kConsoleRunNotUnderstood[] =
    "The scheduler that runs from %s does not read this request (is it another version of VeskNT?); nothing was "
    "started.\n";
inline constexpr char kConsoleRunNoAnswer[] = "The scheduler ended the request without an answer.\n";

// Error events: the first string takes the service name and the error code,
// the second names what failed.
inline constexpr char kEventErrorCode[] = "%s error: %d";
inline constexpr char kEventSetServiceStatus[] = "SetServiceStatus";
inline constexpr char kEventDispatcherFailed[] = "StartServiceCtrlDispatcher failed.";
inline constexpr char kEventAlreadyRunning[] = "Another scheduler runs from the program directory.";
inline constexpr char kEventDirectoryTooLong[] = "The program directory's path is too long.";
inline constexpr char kEventLockUnavailable[] = "The lock file of the program directory cannot be had.";

// An error text: the system's message and the code.
inline constexpr char kErrorTextFormat[] = "%s (0x%x)";

// Every text that the program prints on the console.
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

// Debug mode; they take the display name.
inline constexpr char kConsoleDebugging[] = "Debugging %s.\n";
inline constexpr char kConsoleStopping[] = "Stopping %s.\n";

// The service words on a platform without a service controller.
inline constexpr char kConsoleNoServiceController[] =
    "%s runs as a service only on Windows; use -debug here.\n";

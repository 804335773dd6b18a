// How the service is named: the service controller and the event log see the
// service name, console messages show the display name.
#pragma once

inline constexpr char kServiceName[] = "VeskNT";
inline constexpr char kDisplayName[] = "Vesk Schedule Service";
// What the services console shows of it; the installer package registers the same.
inline constexpr char kServiceDescription[] =
    "Starts the commands of VeskNT.tab at the minutes the table names and records them in VeskNT.log.";

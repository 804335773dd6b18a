// How the service is named: the service controller and the event log see the
// service name, console messages show the display name.
#pragma once

inline constexpr char kServiceName[] = "VeskNT";
inline constexpr char kDisplayName[] = "Vesk Schedule Service";

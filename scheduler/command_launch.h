// Starting commands: one command line as a process, and the startup list.
#pragma once

// The startup list: keys Run0 to Run31 of this section of the settings file.
inline constexpr char kStartupSection[] = "Startup";
inline constexpr char kStartupKeyFormat[] = "Run%i";

// Starts `commandLine` as an independent process and returns without waiting
// for it. A command line longer than kMaxCommandLength is never started.
bool LaunchCommand(const char* commandLine);

// The launch report around one start: a timestamped "Try to run task" line,
// the start, and " - success." or " - failure." to end that line.
void LaunchAndReport(const char* commandLine);

// Starts the values of Run0 to Run31 of section Startup of the settings file,
// in the order of their numbers, each with its launch report.
void RunStartupList(const char* settingsPath);

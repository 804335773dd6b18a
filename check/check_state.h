// What the parts of the table check share: the state of one check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "check/next_due.h"

// How far ahead the check looks for the times an entry is due.
inline constexpr int kDaysAhead = 366;

struct Counts {
    int entries = 0;
    int comments = 0;  // and blank lines
    int notEntries = 0;
    int warnings = 0;
    int invalidFields = 0;
};

// What the report says of a command's program, kept for the commands seen
// first, so that a table of one command in many lines asks the system once.
struct ProgramReport {
    std::string text;
    int warnings;
};
inline constexpr size_t kProgramReportsKept = 4096;

struct Check {
    time_t now;
    DueCalendar calendar;
    ZoneChange zoneChange;  // the first within the calendar
    std::map<std::string, ProgramReport> programs;
    bool showsHighBytes;
    bool lineHasControl = false;  // something printed of the line under way held a control byte
    const char* codePage = "";    // the system's, which the scheduler reads the table in
    // The lines of a table with a byte-order mark that cannot be written
    // exactly in the code page, by their numbers, in order.
    std::vector<uint32_t> unconverted;
    bool fleetOn = false;  // section Fleet holds, so the fleet table runs
    Counts counts;
};

// The entries of a table's content as the scan sees them, each with its
// line number (as the check counts them) and the identity of its state:
// for the status, which lists every entry, and the metrics, which give
// every entry its series.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scheduler/entry_syntax.h"

struct TableEntry {
    uint32_t line = 0;
    uint32_t occurrence = 0;  // of its text among the lines before it
    std::string text;         // the whole line, which its state is known by
    FieldText fields[kTimeFieldCount];
    std::string command;  // as it starts
};

// Every entry of the content, in the order of the lines.
void ListTableEntries(const char* content, size_t length, std::vector<TableEntry>* entries);

// The four time fields with a blank between each two.
std::string ScheduleText(const TableEntry& entry);

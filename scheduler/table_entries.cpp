#include "scheduler/table_entries.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "scheduler/scheduler_limits.h"
#include "scheduler/table_scan.h"

void ListTableEntries(const char* content, size_t length, std::vector<TableEntry>* entries)
{
    entries->clear();
    // Lines of equal text are all entries or none, so counting the entries
    // of a text counts its lines.
    std::unordered_map<std::string_view, uint32_t> seen;
    ForEachNumberedTableLine(content, length, [&](uint32_t number, const char* start, size_t lineLength) {
        if (lineLength > kMaxLineLength) {
            return;  // never an entry: a cut line must never start a cut command
        }
        char line[kLineSize];
        std::memcpy(line, start, lineLength);
        line[lineLength] = '\0';
        TableEntry entry;
        char command[kCommandSize];
        if (!ParseEntry(line, entry.fields, command)) {
            return;
        }
        entry.line = number;
        entry.occurrence = seen[std::string_view(start, lineLength)]++;
        entry.text.assign(start, lineLength);
        entry.command = command;
        entries->push_back(std::move(entry));
    });
}

std::string ScheduleText(const TableEntry& entry)
{
    std::string text;
    for (int i = 0; i < kTimeFieldCount; ++i) {
        text += (i > 0 ? " " : "");
        text += entry.fields[i];
    }
    return text;
}

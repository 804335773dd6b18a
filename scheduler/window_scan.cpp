#include "scheduler/window_scan.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "scheduler/activity_log.h"
#include "scheduler/civil_time.h"
#include "scheduler/command_launch.h"
#include "scheduler/due_minutes.h"
#include "scheduler/entry_match.h"
#include "scheduler/entry_state.h"
#include "scheduler/entry_syntax.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/table_scan.h"

namespace {

void ReportSkippedHourRun(const char* command, int64_t firstLocal)
{
    std::tm skipped = BreakDownMinute(firstLocal);
    char message[sizeof kLogSkippedHourRun + kCommandSize];
    std::snprintf(message, sizeof message, kLogSkippedHourRun, command, static_cast<unsigned>(skipped.tm_hour),
                  static_cast<unsigned>(skipped.tm_min));
    WriteLog(message);
}

}  // namespace

void ScanTableForWindow(const char* content, size_t length, const TickMinutes& tick)
{
    DueWindow skipped;
    AddSkippedMinutes(tick.skipped, tick.minute, &skipped);
    BeginScanOfEntries();
    ForEachNumberedTableLine(content, length, [&](uint32_t number, const char* start, size_t lineLength) {
        if (lineLength == 0 || lineLength > kMaxLineLength) {
            return;
        }
        char line[kLineSize];
        std::memcpy(line, start, lineLength);
        line[lineLength] = '\0';
        char command[kCommandSize];
        // Its state is known by its text and its occurrence among the due
        // lines of that text, which are all due or none.
        const std::string_view text(start, lineLength);
        auto origin = [&text, number] {
            return StartOrigin{{EntryKind::TableLine, number}, text, DueOccurrence(text)};
        };
        // As the fast scan matches it: a field that cannot be read is
        // reported when every field before it has matched.
        if (EntryMatches(line, command, &tick.time)) {
            LaunchAndReport(command, origin());
            return;
        }
        FieldText fields[kTimeFieldCount];
        EntryValues values;
        if (!ParseEntry(line, fields, command) || !ExpandEntry(fields, &values)) {
            return;
        }
        DueCount inSkipped = CountDue(values, skipped);
        if (inSkipped.count > 0) {
            ReportSkippedHourRun(command, inSkipped.firstLocal);
            LaunchAndReport(command, origin());
        }
    });
}

#include "scheduler/entry_match.h"

#include <cstdint>
#include <cstdio>

#include "scheduler/activity_log.h"
#include "scheduler/entry_syntax.h"
#include "scheduler/field_expression.h"
#include "scheduler/log_messages.h"

namespace {

// Out of line: inlined into its caller, the text would be taken for the
// whole array of fields and its message for one that cannot fit.
[[gnu::noinline]] void ReportInvalidField(const FieldText& text)
{
    char message[kFieldTextSize + sizeof kLogCantUnderstand];
    std::snprintf(message, sizeof message, kLogCantUnderstand, text);
    WriteLog(message);
}

}  // namespace

bool EntryMatches(const char* line, char (&command)[kCommandSize], const std::tm* time)
{
    FieldText fields[kTimeFieldCount];
    if (!ParseEntry(line, fields, command)) {
        return false;
    }
    const int32_t values[kTimeFieldCount] = {time->tm_min, time->tm_hour, time->tm_mday, time->tm_wday};
    for (int i = 0; i < kTimeFieldCount; ++i) {
        FieldMatch match = FieldMatches(fields[i], values[i]);
        if (match == FieldMatch::Invalid) {
            ReportInvalidField(fields[i]);  // reached: every field before it has matched
        }
        if (match != FieldMatch::Match) {
            return false;
        }
    }
    return true;
}

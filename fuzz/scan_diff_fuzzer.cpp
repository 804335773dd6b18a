// The scan of a whole table against a plain reading of the same bytes, line
// by line: every line found byte by byte, cut at its NUL, cut into its
// fields and command by ParseEntry, and each field read into its list of
// ranges by ParseField and tested in order, as the syntax says, with no
// reading in place and nothing left out early. The launches and the messages
// of the scan must be those of the plain reading, in the same order, at each
// tick of a sequence: the table, the same bytes again (matched from the lines
// prepared at the first tick), then the table edited between ticks (a line
// changed, added or removed, the table cut), each edit drawn from the input.
// A table with a byte-order mark is read plainly once it is put into the
// code page, after the log's lines for those that cannot be. An input is
// eight bytes of two ticks' times and a table.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scheduler/entry_syntax.h"
#include "scheduler/field_expression.h"
#include "scheduler/table_scan.h"

namespace {

constexpr char kStamp[] = "22.12.2026 10:05:30 ";

std::tm TickOf(const uint8_t* bytes)
{
    std::tm tick{};
    tick.tm_min = bytes[0] % 60;
    tick.tm_hour = bytes[1] % 24;
    tick.tm_mday = 1 + bytes[2] % 31;
    tick.tm_wday = bytes[3] % 7;
    return tick;
}

enum class PlainMatch { Match, NoMatch, Invalid };

PlainMatch PlainFieldMatch(const char* text, int32_t value)
{
    FieldRange ranges[kMaxFieldRanges];
    int count = 0;
    int32_t step = 1;
    if (!ParseField(text, ranges, &count, &step)) {
        return PlainMatch::Invalid;
    }
    if (value % step != 0) {
        return PlainMatch::NoMatch;
    }
    for (int i = 0; i < count; ++i) {
        if (RangeHolds(ranges[i], value)) {
            return PlainMatch::Match;
        }
    }
    return PlainMatch::NoMatch;
}

// What the scan must write and start for one line: its message, or its launch.
void ReadPlainly(const std::string& line, const std::tm& tick, std::vector<std::string>* log,
                 std::vector<std::string>* launches)
{
    FieldText fields[kTimeFieldCount];
    char command[kCommandSize];
    if (!ParseEntry(line.c_str(), fields, command)) {
        return;
    }
    const int32_t values[kTimeFieldCount] = {tick.tm_min, tick.tm_hour, tick.tm_mday, tick.tm_wday};
    for (int i = 0; i < kTimeFieldCount; ++i) {
        PlainMatch match = PlainFieldMatch(fields[i], values[i]);
        if (match == PlainMatch::Invalid) {
            log->push_back(std::string(kStamp) + "Can't understand: \"" + fields[i] + "\"");
        }
        if (match != PlainMatch::Match) {
            return;
        }
    }
    launches->push_back(command);
    log->push_back(std::string(kStamp) + "Try to run task \"" + command + "\" - success.");
}

std::vector<std::string> LogLines(const std::string& log)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < log.size();) {
        size_t end = log.find("\r\n", start);
        FUZZ_CHECK(end != std::string::npos);  // every log line is whole
        lines.push_back(log.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void CompareAtTick(const std::string& table, const std::tm& tick)
{
    std::vector<std::string> said;
    const std::string text = TextAsScanned(table, &said);
    std::vector<std::string> expectedLog;
    for (const std::string& message : said) {
        expectedLog.push_back(std::string(kStamp) + message.substr(0, message.size() - 2));
    }
    std::vector<std::string> expectedLaunches;
    std::vector<size_t> lineOfEvent(expectedLog.size(), 0);  // the line number of each expected log line
    size_t number = 0;
    for (size_t start = 0; start <= text.size(); ++number) {
        size_t stop = start;
        while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n') {
            ++stop;
        }
        std::string line = text.substr(start, stop - start);
        if (!line.empty() && line.size() <= kMaxLineLength) {
            ReadPlainly(line.substr(0, line.find('\0')), tick, &expectedLog, &expectedLaunches);
            lineOfEvent.resize(expectedLog.size(), number);
        }
        start = stop + 1;
    }

    const size_t launchesBefore = fake::Launches().size();
    const size_t logBefore = fake::FileContent(kFuzzLog).size();
    fake::SetFile(kFuzzTable, table);
    ScanScheduleTable(kFuzzTable, &tick);
    std::vector<std::string> log = LogLines(fake::FileContent(kFuzzLog).substr(logBefore));
    std::vector<std::string> launches;
    for (size_t i = launchesBefore; i < fake::Launches().size(); ++i) {
        launches.push_back(fake::Launches()[i].command);
    }
    for (size_t i = 0; i < log.size() || i < expectedLog.size(); ++i) {
        if (i >= log.size() || i >= expectedLog.size() || log[i] != expectedLog[i]) {
            std::fprintf(stderr, "line %zu of the table: the scan wrote \"%s\", the plain reading \"%s\"\n",
                         i < lineOfEvent.size() ? lineOfEvent[i] : number, i < log.size() ? log[i].c_str() : "",
                         i < expectedLog.size() ? expectedLog[i].c_str() : "");
            FUZZ_CHECK(log == expectedLog);
        }
    }
    FUZZ_CHECK(launches == expectedLaunches);
}

// A line of the table: the bytes from a line start to its line end.
std::string LineAt(const std::string& table, size_t at, size_t* end)
{
    *end = table.find_first_of("\r\n", at);
    *end = *end == std::string::npos ? table.size() : *end;
    return table.substr(at, *end - at);
}

// One edit between ticks, made of the table's own lines, so that what the
// input holds is what the edits move about.
void EditTable(std::minstd_rand& random, std::string* table)
{
    if (table->empty()) {
        return;
    }
    size_t at = table->rfind('\n', random() % table->size());
    at = at == std::string::npos ? 0 : at + 1;
    size_t end = 0;
    std::string line = LineAt(*table, at, &end);
    switch (random() % 5) {
    case 0: {  // a line changed to another of the table
        size_t other = random() % table->size();
        size_t otherEnd = 0;
        table->replace(at, end - at, LineAt(*table, other, &otherEnd));
        break;
    }
    case 1:  // a line added after another
        table->insert(end, "\r\n" + line);
        break;
    case 2:  // a line removed, with its line end
        table->erase(at, end - at + (end < table->size() ? 1 : 0));
        break;
    case 3:  // the table cut, anywhere
        table->resize(random() % table->size());
        break;
    default:  // one byte of the line changed
        if (end > at) {
            (*table)[at + random() % (end - at)] = "0123456789*-,/ \r\n#"[random() % 18];
        }
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) {
        return 0;
    }
    StartCleanInput();
    std::string table(reinterpret_cast<const char*>(data) + 8, size - 8);
    CompareAtTick(table, TickOf(data));
    CompareAtTick(table, TickOf(data + 4));
    uint32_t seed = 2166136261u;  // FNV-1a of the input: the same edits for the same input
    for (size_t i = 0; i < size; ++i) {
        seed = (seed ^ data[i]) * 16777619u;
    }
    std::minstd_rand random(seed);
    for (int edit = 0; edit < 4; ++edit) {
        EditTable(random, &table);
        CompareAtTick(table, TickOf(data + edit % 2 * 4));
    }
    CompareAtTick(table.substr(0, table.size() / 2), TickOf(data + 4));
    return 0;
}

// The scan from prepared lines against the reading of every line as it lies
// (ScanTableContent): over a simulated month, minute by minute, with the
// table edited between ticks, both must start the same commands in the same
// order, note the same entries' states and write the same log lines, the
// "Can't understand" ones included.
#include "scheduler/prepared_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "scheduler/entry_state.h"
#include "scheduler/job_output.h"
#include "scheduler/job_settings.h"
#include "scheduler_fixture.h"

namespace {

// The two scans: the content read as it lies, and the table read from its
// file as a tick reads it, compared with the last one and matched from its
// prepared lines.
void PlainScan(const std::string& table, const std::tm* tick)
{
    ScanTableContent(table.data(), table.size(), tick);
}

constexpr char kPreparedTable[] = "C:\\Vesk\\VeskNT.tab";  // the fixture's table

void PreparedScan(const std::string& table, const std::tm* tick)
{
    fake::SetFile(kPreparedTable, table);
    ScanScheduleTable(kPreparedTable, tick);
}

// Field texts of every kind the syntax knows: the usual ones, the ones only
// the state table reads, and ones that cannot be read at all or only for some
// values.
const char* const kFieldTexts[] = {
    "*",      "*/15",  "0-59/15", "5",    "59",   "0",    "1-5",    "22-2",    "55-5",  "5,10", "1,2-3/2",
    "*/0",    "x",     "1-",      "5--6", ",,5",  "007",  "75",     "60",      "-1",    "*15",  "*//15",
    "1-10/3", "5-1",   "0-0",     "31",   "32",   "7",    "0-6",    "6-1",     "1,3,5", "24",   "23",
    "0,,,,1", "1-2,3", "*,5",     "5/2",  "*/59", "*/60", "1-31/7", "10-20/0", "?",     "0x5",  "1,2,3,4,5,6,7,8,9",
};

// A field that often holds the tick's own value, so that lines are due and
// reach their later fields.
std::string MakeField(std::mt19937& random, int value)
{
    switch (random() % 4) {
    case 0:
        return std::to_string(value);
    case 1:
        return std::to_string(value) + "-" + std::to_string(value + static_cast<int>(random() % 3));
    default:
        return kFieldTexts[random() % (sizeof kFieldTexts / sizeof kFieldTexts[0])];
    }
}

std::string MakeLine(std::mt19937& random, const std::tm& near, int number)
{
    switch (random() % 20) {
    case 0:
        return "# a comment";
    case 1:
        return "";
    case 2:
        return " \t ";
    case 3:
        return "* * * * " + std::string(504 + random() % 3, 'y');  // 512 characters or more: no entry
    case 4:
        return std::string("* * * * nul") + '\0' + "after";
    case 5:
        return "* * * *";  // no command
    default:
        break;
    }
    const int values[kTimeFieldCount] = {near.tm_min, near.tm_hour, near.tm_mday, near.tm_wday};
    std::string line;
    for (int value : values) {
        line += MakeField(random, value);
        line += random() % 8 == 0 ? "\t" : " ";
    }
    return line + (random() % 3 == 0 ? "\"job " + std::to_string(number) + "\" -a" : "job" + std::to_string(number));
}

const char* MakeLineEnd(std::mt19937& random)
{
    static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\r\n\r\n"};
    return kEnds[random() % 6];
}

std::string MakeTable(std::mt19937& random, const std::tm& near, int lines)
{
    std::string table;
    for (int i = 0; i < lines; ++i) {
        table += MakeLine(random, near, i) + MakeLineEnd(random);
    }
    return table;
}

// Where each line of `table` begins.
std::vector<size_t> LineStarts(const std::string& table)
{
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == '\n' || (table[i] == '\r' && (i + 1 == table.size() || table[i + 1] != '\n'))) {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

// One edit of the kinds a table meets between two ticks.
void Edit(std::mt19937& random, const std::tm& near, std::string* table, int* made)
{
    std::vector<size_t> starts = LineStarts(*table);
    size_t at = starts[random() % starts.size()];
    size_t next = table->find_first_of("\r\n", at);
    next = next == std::string::npos ? table->size() : next;
    switch (random() % 7) {
    case 0:  // a line changed
        table->replace(at, next - at, MakeLine(random, near, ++*made));
        break;
    case 1:  // a line added
        table->insert(at, MakeLine(random, near, ++*made) + MakeLineEnd(random));
        break;
    case 2:  // a line removed, with its line end
        table->erase(at, next - at + (next < table->size() ? 1 : 0));
        break;
    case 3:  // the table cut, mid-line or not
        table->resize(random() % (table->size() + 1));
        break;
    case 4:  // a line added at the end
        *table += MakeLine(random, near, ++*made) + MakeLineEnd(random);
        break;
    case 5:  // one byte of a field changed
        if (!table->empty()) {
            (*table)[random() % table->size()] = "0123456789*-,/ \r\n#"[random() % 18];
        }
        break;
    default:  // another table
        *table = MakeTable(random, near, 1 + static_cast<int>(random() % 60));
        break;
    }
}

class PreparedTableTest : public SchedulerTest {
protected:
    struct Outcome {
        std::vector<std::string> launches;  // "command -> output file"
        std::string log;
        std::vector<std::string> started;  // "text #occurrence" of the states that noted a start
    };

    static std::map<std::string, uint64_t> RunsByState()
    {
        std::map<std::string, uint64_t> runs;
        ForEachEntryState([&runs](const EntryKey& key, const EntryState& state) {
            runs[key.text + " #" + std::to_string(key.number)] = state.runs;
        });
        return runs;
    }

    // What one scan of `table` at `tick` starts, notes and writes.
    template <typename Scan>
    Outcome OutcomeOf(Scan scan, const std::string& table, const std::tm& tick)
    {
        const size_t launchesBefore = fake::Launches().size();
        const std::map<std::string, uint64_t> runsBefore = RunsByState();
        fake::SetFile(kLog, "");
        scan(table, &tick);
        Outcome outcome;
        for (size_t i = launchesBefore; i < fake::Launches().size(); ++i) {
            outcome.launches.push_back(fake::Launches()[i].command + " -> " + fake::Launches()[i].outputFile);
            // Every tick is at the fake's one minute: its files go, so that
            // the next tick's take the same names.
            if (!fake::Launches()[i].outputFile.empty()) {
                fake::RemoveFile(fake::Launches()[i].outputFile);
            }
        }
        outcome.log = fake::FileContent(kLog);
        for (const auto& [key, runs] : RunsByState()) {
            auto before = runsBefore.find(key);
            if (runs != (before == runsBefore.end() ? 0 : before->second)) {
                outcome.started.push_back(key);
            }
        }
        return outcome;
    }

    struct Compared {
        size_t launches = 0;
        size_t reports = 0;   // "Can't understand" lines
        size_t numbered = 0;  // launches with an output file named by the line's number
    };

    // Both scans at every minute of December 2026, the table edited before
    // about one tick in `editEvery`. Returns what was compared, so that a
    // test can tell it compared something.
    Compared CompareOverAMonth(unsigned seed, int editEvery)
    {
        // Each start's output in a file named by its line's number, so that
        // the numbers are compared too.
        JobSettings settings;
        std::strcpy(settings.output, "C:\\Vesk\\out");
        BeginJobOutput(settings);
        std::mt19937 random(seed);
        std::tm tick = LocalTime(2, 1, 0, 0);  // Tuesday the 1st, 00:00
        std::string table = MakeTable(random, tick, 40);
        int made = 40;
        Compared compared;
        for (int minute = 0; minute < 31 * 24 * 60; ++minute) {
            tick.tm_min = minute % 60;
            tick.tm_hour = minute / 60 % 24;
            tick.tm_mday = 1 + minute / (24 * 60);
            tick.tm_wday = (2 + minute / (24 * 60)) % 7;
            // The fake's clock at the tick, so that the names of the outputs
            // of each minute are that minute's.
            char now[32];
            std::snprintf(now, sizeof now, "2026-12-%02d %02d:%02d:30", tick.tm_mday, tick.tm_hour, tick.tm_min);
            fake::SetLocalTime(now);
            if (random() % editEvery == 0) {
                Edit(random, tick, &table, &made);
            }
            // The states of the lines edited away would make each look-up
            // slower; the occurrences are counted afresh by each scan.
            ForgetEntryStates();
            Outcome plain = OutcomeOf(PlainScan, table, tick);
            Outcome prepared = OutcomeOf(PreparedScan, table, tick);
            if (plain.launches != prepared.launches || plain.log != prepared.log || plain.started != prepared.started) {
                ADD_FAILURE() << "at minute " << minute << " of the month, over the table "
                              << ::testing::PrintToString(table) << "\nthe plain scan wrote\n"
                              << plain.log << "the prepared one\n"
                              << prepared.log << "states started: " << ::testing::PrintToString(plain.started)
                              << " against " << ::testing::PrintToString(prepared.started);
                return compared;
            }
            compared.launches += plain.launches.size();
            compared.numbered += static_cast<size_t>(
                std::count_if(plain.launches.begin(), plain.launches.end(),
                              [](const std::string& launch) { return launch.find("-line") != std::string::npos; }));
            for (size_t at = plain.log.find("Can't understand"); at != std::string::npos;
                 at = plain.log.find("Can't understand", at + 1)) {
                ++compared.reports;
            }
        }
        return compared;
    }
};

TEST_F(PreparedTableTest, EveryMinuteOfAMonthHasTheOutcomesOfThePlainScan)
{
    struct Case {
        unsigned seed;
        int editEvery;  // one edit in about this many ticks
    };
    // Edits before nearly every tick, now and then, and rarely, so that the
    // lines are prepared anew, kept across edits, and kept for long.
    const Case cases[] = {{1, 2}, {2, 30}, {3, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Compared compared = CompareOverAMonth(c.seed, c.editEvery);
        EXPECT_GT(compared.launches, 1000u);
        EXPECT_GT(compared.reports, 1000u);
        EXPECT_EQ(compared.numbered, compared.launches);
    }
    EndJobOutput();
}

// What a line of the prepared table is at a tick: read as it lies (its text
// new at this tick), prepared and possibly due, or prepared and never due.
std::string StateOfLine(const PreparedTable& table, size_t index)
{
    auto bit = [&table, index](size_t row) {
        return table.byMinute[row * table.words + index / 64] >> (index % 64) & 1;
    };
    if (bit(60) != 0) {
        return "new";
    }
    for (size_t minute = 0; minute < 60; ++minute) {
        if (bit(minute) != 0) {
            return "kept";
        }
    }
    return "never";
}

// The lines kept across an edit are the ones whose text lies whole before the
// first changed byte or after the last, at the same place from the end; each
// takes the number and place of its line in the new table, which name the
// file of its output and the text read whole. A line new at one tick is read
// as it lies, and prepared at the next that finds it unchanged.
TEST_F(PreparedTableTest, LinesKeptAcrossAnEditTakeTheirNewNumbersAndPlaces)
{
    struct Step {
        std::string table;
        std::vector<std::string> lines;  // "number state" of each line held, in order
    };
    const std::vector<Step> steps = {
        {"1 * * * first\r\n2 * * * second\r\n3 * * * third\r\n", {"1 new", "2 new", "3 new"}},
        {"1 * * * first\r\n2 * * * second\r\n3 * * * third\r\n", {"1 kept", "2 kept", "3 kept"}},
        {"# added above\r\n1 * * * first\r\n2 * * * second\r\n3 * * * third\r\n",
         {"1 new", "2 kept", "3 kept", "4 kept"}},
        {"# added above\r\n2 * * * second\r\n3 * * * third\r\n", {"1 never", "2 kept", "3 kept"}},
        {"# added above\n2 * * * second\n\n4 * * * changed\n3 * * * third\n", {"1 new", "2 new", "4 new", "5 new"}},
        {"# added above\n2 * * * second\n\n4 * * * changed\n3 * * * third\n",
         {"1 never", "2 kept", "4 kept", "5 kept"}},
        {"# added above\n2 * * * second\n\n4 * * * changed twice\n3 * * * third\n",
         {"1 never", "2 kept", "4 new", "5 kept"}},
        // A line whose line end is cut away is read anew: the bytes after it changed.
        {"# added above\n2 * * * second\n\n4 * * * changed twice\n3 * * * third",
         {"1 never", "2 kept", "4 kept", "5 new"}},
        {"# added above\n2 * * * second\n\n4 * * * changed twice\n3 * * * third, longer",
         {"1 never", "2 kept", "4 kept", "5 new"}},
        // The last line alone is left, the same text at the end.
        {"3 * * * third, longer", {"1 kept"}},
        {"3 * * * third\r\n\r\n\r\n3 * * * third\r\n# after", {"1 new", "4 new", "5 new"}},
        {"", {}},
        {"60 * * * never due\r\n5 */0 * * cannot be read\r\n", {"1 new", "2 new"}},
        {"60 * * * never due\r\n5 */0 * * cannot be read\r\n", {"1 never", "2 kept"}},
    };
    PreparedTable prepared;
    ContentBuffer buffer;
    size_t lastLength = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::PrintToString(step.table));
        fake::SetFile(kTable, step.table);
        FileHandle file = OpenScheduleTable(kTable);
        ASSERT_NE(file, kNoFile);
        size_t length = 0;
        uint64_t size = 0;
        UnchangedBytes unchanged;
        ASSERT_EQ(ReadTableComparing(file, &buffer, lastLength, &length, &size, &unchanged), TableContent::Read);
        PlatformCloseFile(file);
        ASSERT_EQ(std::string(buffer.data, length), step.table);
        ASSERT_TRUE(RefreshPreparedTable(buffer.data, length, unchanged, &prepared));
        lastLength = length;
        std::vector<std::string> lines;
        for (size_t i = 0; i < prepared.count; ++i) {
            const PreparedLine& line = prepared.lines[i];
            lines.push_back(std::to_string(line.number) + " " + StateOfLine(prepared, i));
            // Its place holds its text, whole.
            std::string text = step.table.substr(line.start, line.length);
            EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
            EXPECT_TRUE(line.start + line.length == step.table.size() ||
                        std::string("\r\n").find(step.table[line.start + line.length]) != std::string::npos);
            EXPECT_TRUE(line.start == 0 || std::string("\r\n").find(step.table[line.start - 1]) != std::string::npos);
            if (StateOfLine(prepared, i) == "kept") {
                // An entry of the minute its first field names.
                const int minute = std::atoi(text.c_str());
                for (size_t m = 0; m < 60; ++m) {
                    EXPECT_EQ(prepared.byMinute[m * prepared.words + i / 64] >> (i % 64) & 1,
                              static_cast<int>(m) == minute ? 1u : 0u)
                        << text << " at minute " << m;
                }
            }
        }
        EXPECT_EQ(lines, step.lines);
        EXPECT_EQ(prepared.plain,
                  static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                                    [](const std::string& l) { return l.ends_with(" new"); })));
    }
    ReleasePreparedTable(&prepared);
    ReleaseContentBuffer(&buffer);
}

// A field that cannot be read is reported at every tick at which the fields
// before it match, whether the table is the last tick's or not.
TEST_F(PreparedTableTest, AFieldThatCannotBeReadIsReportedWheneverTheFieldsBeforeItMatch)
{
    const std::string table = "15 */0 * * bad\r\n16 */0 * * other\r\n15 10 1-5,,- * worse\r\n";
    const std::tm ticks[] = {LocalTime(2, 22, 10, 15), LocalTime(2, 22, 10, 16), LocalTime(2, 22, 11, 15),
                             LocalTime(2, 22, 10, 15)};
    const char* const expected[] = {
        "22.12.2026 10:05:30 Can't understand: \"*/0\"\r\n22.12.2026 10:05:30 Can't understand: \"1-5,,-\"\r\n",
        "22.12.2026 10:05:30 Can't understand: \"*/0\"\r\n",
        "22.12.2026 10:05:30 Can't understand: \"*/0\"\r\n",
        "22.12.2026 10:05:30 Can't understand: \"*/0\"\r\n22.12.2026 10:05:30 Can't understand: \"1-5,,-\"\r\n",
    };
    for (size_t i = 0; i < sizeof ticks / sizeof ticks[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(OutcomeOf(PreparedScan, table, ticks[i]).log, expected[i]);
        EXPECT_EQ(OutcomeOf(PlainScan, table, ticks[i]).log, expected[i]);
    }
}

}  // namespace

namespace {

// A table read over the last one: the same bytes as a plain read, the first
// changed byte, and the unchanged end as far back as it goes (never before
// the first changed byte, in either table), over tables of many pieces.
TEST_F(PreparedTableTest, ATableReadOverTheLastOneTellsWhereItIsUnchanged)
{
    std::string base;
    for (int i = 0; base.size() < 300000; ++i) {
        base += std::to_string(i % 60) + " " + std::to_string(i % 24) + " * * C:\\Jobs\\job" + std::to_string(i) +
                ".cmd\r\n";
    }
    struct Case {
        const char* what;
        std::string table;
    };
    const Case cases[] = {
        {"the same", base},
        {"a byte near the start", std::string(base).replace(10, 1, "7")},
        {"a byte near the end", std::string(base).replace(base.size() - 9, 1, "Z")},
        {"a line added in the middle", std::string(base).insert(150003, "* * * * added\r\n")},
        {"a line removed in the middle", std::string(base).erase(150003, 40)},
        {"a line added at the end", base + "5 5 * * last\r\n"},
        {"cut", base.substr(0, 123457)},
        {"another table", std::string(base).replace(0, base.size(), base.size(), 'x')},
        {"one byte", "0"},
        {"empty", ""},
        {"the first again", base},
        {"grown at the start", "# a comment\r\n" + base},
    };
    ContentBuffer buffer;
    std::string last;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::SetFile(kTable, c.table);
        FileHandle file = OpenScheduleTable(kTable);
        ASSERT_NE(file, kNoFile);
        size_t length = 0;
        uint64_t size = 0;
        UnchangedBytes unchanged;
        ASSERT_EQ(ReadTableComparing(file, &buffer, last.size(), &length, &size, &unchanged), TableContent::Read);
        PlatformCloseFile(file);
        ASSERT_EQ(std::string(buffer.data, length), c.table);
        const std::string& now = c.table;
        size_t prefix = 0;
        while (prefix < now.size() && prefix < last.size() && now[prefix] == last[prefix]) {
            ++prefix;
        }
        EXPECT_EQ(unchanged.prefix, prefix);
        if (prefix == now.size() && now.size() <= last.size()) {
            EXPECT_EQ(unchanged.suffix, now.size());
        } else {
            const int64_t shift = static_cast<int64_t>(now.size()) - static_cast<int64_t>(last.size());
            EXPECT_EQ(unchanged.shift, shift);
            const size_t lowest = shift >= 0 ? prefix + static_cast<size_t>(shift) : prefix;
            size_t suffix = now.size();
            while (suffix > lowest &&
                   now[suffix - 1] == last[static_cast<size_t>(static_cast<int64_t>(suffix - 1) - shift)]) {
                --suffix;
            }
            EXPECT_EQ(unchanged.suffix, std::max(suffix, prefix));
        }
        last = c.table;
    }
    ReleaseContentBuffer(&buffer);
}

}  // namespace

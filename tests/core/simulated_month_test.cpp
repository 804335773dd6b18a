// Weeks of polls on the virtual clock against a table of a few hundred varied
// entries. The entries are made as structures (items and a step for each
// field) and written out as text; what each should start is counted from the
// structures alone, by expanding each field to its set of values, never by
// parsing the text.
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "scheduler_fixture.h"

namespace {

struct Item {
    bool any;  // `*`
    int low;
    int high;  // low > high: a wrapped range
};

struct FieldSpec {
    std::vector<Item> items;
    int step = 1;

    bool Contains(int value) const
    {
        if (value % step != 0) {
            return false;
        }
        for (const Item& item : items) {
            if (item.any || (item.low <= item.high ? value >= item.low && value <= item.high
                                                   : value >= item.low || value <= item.high)) {
                return true;
            }
        }
        return false;
    }

    std::string Text() const
    {
        std::string text;
        for (const Item& item : items) {
            if (!text.empty()) {
                text += ",";
            }
            text += item.any                ? "*"
                    : item.low == item.high ? std::to_string(item.low)
                                            : std::to_string(item.low) + "-" + std::to_string(item.high);
        }
        if (step != 1) {
            // A slash may not follow a single number directly: 5/2 is invalid, 5,/2 is not.
            bool afterSingle = !items.back().any && items.back().low == items.back().high;
            text += (afterSingle ? ",/" : "/") + std::to_string(step);
        }
        return text;
    }
};

struct EntrySpec {
    FieldSpec fields[4];  // minute, hour, day of month, day of week
    std::string command;

    bool DueAt(const std::tm& t) const
    {
        return fields[0].Contains(t.tm_min) && fields[1].Contains(t.tm_hour) && fields[2].Contains(t.tm_mday) &&
               fields[3].Contains(t.tm_wday);
    }
    // Its hours are fixed: numbers and ranges alone, no `*` and no step.
    bool FixedHours() const
    {
        for (const Item& item : fields[1].items) {
            if (item.any) {
                return false;
            }
        }
        return fields[1].step == 1;
    }
    std::string Line(std::mt19937& random) const
    {
        static const char* const kSeparators[] = {" ", "\t", "  ", " \t "};
        std::string line;
        for (const FieldSpec& field : fields) {
            line += field.Text() + kSeparators[random() % 4];
        }
        return line + (random() % 2 ? command : "\"" + command + "\"");
    }
};

// A field of the range [low, high], sometimes with values that the field
// never reaches; `sparse` keeps the minute field to a few values.
FieldSpec MakeField(std::mt19937& random, int low, int high, bool sparse)
{
    FieldSpec field;
    auto value = [&] { return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)); };
    int shape = static_cast<int>(random() % 10);
    if (!sparse && shape < 3) {
        field.items.push_back({true, 0, 0});
    } else {
        int count = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) {
            int kind = static_cast<int>(random() % 4);
            int a = value(), b = value();
            if (kind == 0) {
                field.items.push_back({false, a, a});
            } else if (kind == 1) {
                field.items.push_back({false, std::min(a, b), std::max(a, b)});
            } else if (kind == 2) {
                field.items.push_back({false, std::max(a, b), std::min(a, b)});  // wrapped
            } else {
                field.items.push_back({false, a, a});
                if (random() % 8 == 0) {
                    field.items.back() = {false, high + 1 + a, high + 1 + a};  // never reached
                }
            }
        }
        if (!sparse && random() % 6 == 0) {
            field.items.push_back({true, 0, 0});  // `*` only last: after it only a step may follow
        }
    }
    static const int kSteps[] = {1, 1, 1, 1, 2, 3, 5, 15};
    field.step = kSteps[random() % 8];
    return field;
}

std::vector<EntrySpec> MakeEntries(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<EntrySpec> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        EntrySpec& entry = entries[static_cast<size_t>(i)];
        entry.fields[0] = MakeField(random, 0, 59, true);
        entry.fields[1] = MakeField(random, 0, 23, false);
        entry.fields[2] = MakeField(random, 1, 31, false);
        entry.fields[3] = MakeField(random, 0, 6, false);
        entry.command = "entry" + std::to_string(i);
    }
    return entries;
}

class SimulatedMonthTest : public SchedulerTest {
protected:
    std::vector<EntrySpec> entries_ = MakeEntries(300, 20261222);

    void SetTable()
    {
        std::mt19937 random(7);
        std::string table = "# a simulated month\r\n";
        for (const EntrySpec& entry : entries_) {
            table += entry.Line(random) + "\r\n";
        }
        fake::SetFile(kTable, table);
    }

    static int64_t EpochMs(const char* localTime)
    {
        std::tm local{};
        std::sscanf(localTime, "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
                    &local.tm_min, &local.tm_sec);
        local.tm_year -= 1900;
        local.tm_mon -= 1;
        local.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&local)) * 1000;
    }

    // Runs from the local time `start` for `elapsed` milliseconds of virtual
    // time, with the clock's jumps that `events` schedules, and compares the
    // launches of each entry with its count over the minutes given.
    void RunAndCompare(
        const char* start, int64_t elapsed, const std::vector<std::tm>& minutes,
        const std::function<void()>& events = [] {})
    {
        std::map<std::string, int> expected;
        for (const std::tm& minute : minutes) {
            for (const EntrySpec& entry : entries_) {
                if (entry.DueAt(minute)) {
                    ++expected[entry.command];
                }
            }
        }
        RunAndCompare(start, elapsed, expected, static_cast<long>(minutes.size()), events);
    }

    void RunAndCompare(
        const char* start, int64_t elapsed, const std::map<std::string, int>& expected, long minuteCount,
        const std::function<void()>& events = [] {})
    {
        long total = 0;
        for (const auto& [command, count] : expected) {
            total += count;
        }
        ResetRunState();
        fake::Reset(start);
        fake::DenyOpen(kLog, true);  // a month of log lines says nothing more here
        SetTable();
        events();
        fake::At(elapsed, RequestStop);
        Run();

        std::map<std::string, int> launched;
        for (const fake::Launch& launch : fake::Launches()) {
            ++launched[launch.command];
        }
        EXPECT_EQ(launched, expected);
        EXPECT_GT(total, minuteCount);  // busy enough to mean something
        std::printf("%ld launches checked over %ld minutes\n", total, minuteCount);
    }

    // What the daylight-saving rule starts over the real minutes from `first`
    // to `last`, counted from the structures and the C runtime's own local
    // times: a local time that came once already (the clocks went back)
    // counts only for entries whose hours are not fixed; the local minutes
    // that the clocks skipped going forward count once for an entry of fixed
    // hours due in any of them, unless it is due at the minute of the jump.
    std::map<std::string, int> ExpectedByTheRule(const char* first, const char* last, long* minuteCount) const
    {
        std::map<std::string, int> expected;
        std::vector<std::tm> seen;
        auto sameLocalTime = [](const std::tm& a, const std::tm& b) {
            return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday && a.tm_hour == b.tm_hour && a.tm_min == b.tm_min;
        };
        *minuteCount = 0;
        for (int64_t t = EpochMs(first) / 1000; t <= EpochMs(last) / 1000; t += 60) {
            time_t seconds = static_cast<time_t>(t);
            std::tm minute = *std::localtime(&seconds);
            time_t before = seconds - 60;
            std::tm previous = *std::localtime(&before);
            bool repeated = false;
            for (const std::tm& earlier : seen) {
                repeated = repeated || sameLocalTime(earlier, minute);
            }
            seen.push_back(minute);
            ++*minuteCount;
            // The local minutes between the minute before and this one.
            std::vector<std::tm> skipped;
            int gap = (minute.tm_hour * 60 + minute.tm_min) - (previous.tm_hour * 60 + previous.tm_min);
            for (int m = previous.tm_hour * 60 + previous.tm_min + 1;
                 gap > 1 && gap < 24 * 60 && m < previous.tm_hour * 60 + previous.tm_min + gap; ++m) {
                std::tm local = previous;
                local.tm_hour = m / 60;
                local.tm_min = m % 60;
                skipped.push_back(local);
            }
            for (const EntrySpec& entry : entries_) {
                bool due = entry.DueAt(minute) && !(repeated && entry.FixedHours());
                bool dueInSkipped = false;
                for (const std::tm& local : skipped) {
                    dueInSkipped = dueInSkipped || (entry.FixedHours() && entry.DueAt(local));
                }
                if (due || dueInSkipped) {
                    ++expected[entry.command];
                }
            }
        }
        return expected;
    }

    static int64_t Between(const char* from, const char* to) { return EpochMs(to) - EpochMs(from); }

    // The local minutes whose start lies in [first, last], one per minute of
    // real time: a repeated hour comes twice, a skipped one not at all.
    static std::vector<std::tm> MinutesBetween(const char* first, const char* last)
    {
        std::vector<std::tm> minutes;
        for (int64_t t = EpochMs(first) / 1000; t <= EpochMs(last) / 1000; t += 60) {
            time_t seconds = static_cast<time_t>(t);
            minutes.push_back(*std::localtime(&seconds));
        }
        return minutes;
    }
};

TEST_F(SimulatedMonthTest, EveryEntryStartsInEveryMinuteOfItsFourSets)
{
    RunAndCompare("2026-11-30 23:59:30", Between("2026-11-30 23:59:30", "2026-12-31 23:59:30"),
                  MinutesBetween("2026-12-01 00:00:00", "2026-12-31 23:59:00"));
}

TEST_F(SimulatedMonthTest, BothNightsOfDaylightSavingRunWhatTheRuleSays)
{
    fake::SetTimeZone("EST5EDT");
    // March 8 loses 02:00-02:59; November 1 has 01:00-01:59 twice.
    long minutes = 0;
    std::map<std::string, int> spring = ExpectedByTheRule("2026-03-08 00:00:00", "2026-03-09 00:00:00", &minutes);
    RunAndCompare("2026-03-07 23:59:30", Between("2026-03-07 23:59:30", "2026-03-09 00:00:30"), spring, minutes);
    std::map<std::string, int> autumn = ExpectedByTheRule("2026-11-01 00:00:00", "2026-11-02 00:00:00", &minutes);
    RunAndCompare("2026-10-31 23:59:30", Between("2026-10-31 23:59:30", "2026-11-02 00:00:30"), autumn, minutes);
    // The rule changes what each night starts: more in spring, fewer in
    // autumn, than the clock's minutes alone would.
    auto byTheClock = [this](const char* first, const char* last) {
        long count = 0;
        for (const std::tm& minute : MinutesBetween(first, last)) {
            for (const EntrySpec& entry : entries_) {
                count += entry.DueAt(minute) ? 1 : 0;
            }
        }
        return count;
    };
    auto sum = [](const std::map<std::string, int>& counts) {
        long total = 0;
        for (const auto& [command, count] : counts) {
            total += count;
        }
        return total;
    };
    EXPECT_GT(sum(spring), byTheClock("2026-03-08 00:00:00", "2026-03-09 00:00:00"));
    EXPECT_LT(sum(autumn), byTheClock("2026-11-01 00:00:00", "2026-11-02 00:00:00"));
}

TEST_F(SimulatedMonthTest, MinutesOfASuspendAreNeverProcessed)
{
    // Suspended from 10:03:40 to 10:11:15: 10:04 to 10:10 are never processed,
    // and the first poll after the resume processes 10:11.
    std::vector<std::tm> minutes;
    for (const std::tm& minute : MinutesBetween("2026-12-22 00:00:00", "2026-12-22 23:59:00")) {
        if (minute.tm_hour != 10 || minute.tm_min < 4 || minute.tm_min > 10) {
            minutes.push_back(minute);
        }
    }
    const char* start = "2026-12-21 23:59:30";
    // The stop at 23:59:30 comes the 7 min 35 s of the suspend earlier in elapsed time.
    RunAndCompare(start, Between(start, "2026-12-22 23:59:30") - (7 * 60 + 35) * 1000, minutes, [start] {
        fake::At(Between(start, "2026-12-22 10:03:40"), [] { fake::SetLocalTime("2026-12-22 10:11:15"); });
    });
}

}  // namespace

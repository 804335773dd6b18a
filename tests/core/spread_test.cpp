// A fleet's starts spread over the first seconds of each minute: each host's
// offset from its name, and the run that starts its minute's lines that late.
#include <string>
#include <vector>

#include "check/table_check.h"
#include "scheduler/spread_offset.h"
#include "scheduler_fixture.h"

namespace {

// The offsets are FNV-1a over the lower-cased name: these values are what
// every release must keep giving, so that a host's offset survives upgrades.
TEST(SpreadOffsetTest, EachNameGivesItsOwnOffsetWithinTheSpreadInAnyCase)
{
    struct Case {
        const char* name;
        uint32_t spreadSeconds;
        uint32_t offsetMs;
    };
    const Case cases[] = {
        {"vesk-test", 10, 5797}, {"vesk-test", 59, 17797}, {"host-a", 30, 21205},
        {"host-b", 30, 26572},   {"web01", 30, 10198},     {"WEB01", 30, 10198},
        {"Web01", 30, 10198},    {"web02", 30, 21987},     {"web01", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.spreadSeconds));
        EXPECT_EQ(SpreadOffsetMs(c.name, c.spreadSeconds), c.offsetMs);
    }
    // A hundred hosts of one fleet fall all over the spread, none outside it.
    uint32_t low = 60000;
    uint32_t high = 0;
    for (int host = 0; host < 100; ++host) {
        uint32_t offset = SpreadOffsetMs(("node" + std::to_string(host)).c_str(), 20);
        EXPECT_LT(offset, 20000u);
        low = offset < low ? offset : low;
        high = offset > high ? offset : high;
    }
    EXPECT_LT(low, 2000u);
    EXPECT_GT(high, 18000u);
}

class SpreadRunTest : public WholeRunTest {};

// With SpreadSeconds=10 the host "vesk-test" starts each minute's lines
// 5.797 s into it, and pauses once a minute still; without, at the minute.
TEST_F(SpreadRunTest, EveryMinutesStartsComeTheHostsOffsetLateWithOnePauseAMinute)
{
    struct Case {
        const char* settings;
        std::vector<std::string> launches;
    };
    const Case cases[] = {
        {"[Jobs]\r\nSpreadSeconds=10\r\n", {"m@10:06:05.797", "m@10:07:05.797", "m@10:08:05.797"}},
        {"[Jobs]\r\nSpreadSeconds=0\r\n", {"m@10:06:00.000", "m@10:07:00.000", "m@10:08:00.000"}},
        {"", {"m@10:06:00.000", "m@10:07:00.000", "m@10:08:00.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        fake::Reset("2026-12-22 10:05:30");
        ResetRunState();
        fake::SetFile(kTable, "* * * * m\n");
        fake::SetFile(kSettings, c.settings);
        fake::AtLocal("2026-12-22 10:08:30", RequestStop);
        Run();
        EXPECT_EQ(LaunchTimes(), c.launches);
        EXPECT_LE(fake::PauseCount(), 5);  // one pause until each minute, and the stop's
    }
}

// The host's minute begins at its offset: a start at 10:06:02 lies in its
// minute 10:05, which counts as processed, and 10:06 comes at 10:06:05.797;
// a start at 10:06:10 lies in 10:06 itself, which then does not run.
TEST_F(SpreadRunTest, AStartCountsInTheHostsMinuteAsItsOffsetDividesThem)
{
    struct Case {
        const char* start;
        std::vector<std::string> launches;
    };
    const Case cases[] = {
        {"2026-12-22 10:06:02", {"m@10:06:05.797", "m@10:07:05.797"}},
        {"2026-12-22 10:06:10", {"m@10:07:05.797"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        fake::Reset(c.start);
        ResetRunState();
        fake::SetFile(kTable, "* * * * m\n");
        fake::SetFile(kSettings, "[Jobs]\r\nSpreadSeconds=10\r\n");
        fake::AtLocal("2026-12-22 10:07:30", RequestStop);
        Run();
        EXPECT_EQ(LaunchTimes(), c.launches);
    }
}

TEST_F(SpreadRunTest, WithoutTheMachinesNameTheStartsAreNotSpreadAndTheLogSaysSo)
{
    fake::Reset("2026-12-22 10:05:30");
    fake::SetMachineName("");
    ResetRunState();
    fake::SetFile(kTable, "* * * * m\n");
    fake::SetFile(kSettings, "[Jobs]\r\nSpreadSeconds=10\r\n");
    fake::AtLocal("2026-12-22 10:06:30", RequestStop);
    Run();
    EXPECT_EQ(LaunchTimes(), (std::vector<std::string>{"m@10:06:00.000"}));
    EXPECT_NE(Log().find("The machine's name cannot be had, so the starts of its minutes are not spread "
                         "(SpreadSeconds=10)."),
              std::string::npos);
}

}  // namespace

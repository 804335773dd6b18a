// Both nights of daylight saving, line by line: what the rule starts and
// when, for lines of fixed hours, of any hour and of stepped hours, in the
// zone of the US east (both C runtimes know its rules): on 2026-03-08 the
// clocks go forward from 02:00 EST to 03:00 EDT, on 2026-11-01 back from
// 02:00 EDT to 01:00 EST.
#include <string>
#include <vector>

#include "scheduler/due_minutes.h"
#include "scheduler/field_expression.h"
#include "scheduler_fixture.h"

namespace {

constexpr char kUsEastern[] = "EST5EDT";

class DaylightSavingTest : public WholeRunTest {
protected:
    void SetUp() override
    {
        WholeRunTest::SetUp();
        fake::SetTimeZone(kUsEastern);
    }

    // A run over the night of `start` with `table`, stopped after `stopAfter` ms.
    static void RunNight(const char* start, const std::string& table, int64_t stopAfter)
    {
        fake::Reset(start);
        ResetRunState();
        fake::SetFile(kTable, table);
        fake::At(stopAfter, RequestStop);
        Run();
    }
};

struct NightCase {
    const char* line;
    std::vector<std::string> launches;
};

// From 01:58:30 EST to 03:02:30 EDT: 02:00 to 02:59 never come.
TEST_F(DaylightSavingTest, TheSkippedHourRunsEachLineOfFixedHoursDueInItOnceAtTheJump)
{
    // clang-format off
    const std::vector<NightCase> cases = {
        {"30 2 * * fixed", {"fixed@03:00:00.000"}},
        {"*/15 2 * * quarters", {"quarters@03:00:00.000"}},
        {"0-59/20 2 * * every-20", {"every-20@03:00:00.000"}},
        {"30 2,14 * * listed", {"listed@03:00:00.000"}},
        {"15 1-2 * * ranged", {"ranged@03:00:00.000"}},
        // Due at the jump's own minute as well: one run stands for both.
        {"0,30 2-3 * * also-at-three", {"also-at-three@03:00:00.000"}},
        {"59 1 * * before", {"before@01:59:00.000"}},
        {"1 3 * * after", {"after@03:01:00.000"}},
        // Not due on that day (a Sunday): nothing to run in its place.
        {"30 2 * 1 mondays", {}},
        {"30 2 9 * the-ninth", {}},
        // Lines that follow the clock do not catch up.
        {"30 * * * any-hour", {}},
        {"30 */1 * * stepped", {}},
        {"30 0-23/2 * * stepped-range", {}},
        {"* * * * every-minute", {"every-minute@01:59:00.000", "every-minute@03:00:00.000",
                                  "every-minute@03:01:00.000", "every-minute@03:02:00.000"}},
    };
    // clang-format on
    for (const NightCase& c : cases) {
        SCOPED_TRACE(c.line);
        RunNight("2026-03-08 01:58:30", std::string(c.line) + "\n", 4 * 60 * 1000);
        EXPECT_EQ(LaunchTimes(), c.launches);
    }
}

// From 00:58:30 EDT to 02:01:30 EST: 01:00 to 01:59 come twice.
TEST_F(DaylightSavingTest, TheRepeatedHourRunsALineOfFixedHoursOnceForEachLocalTimeAndAnyOtherTwice)
{
    const int64_t night = (2 * 60 + 3) * 60 * 1000;  // an hour of it comes twice
    // clang-format off
    const std::vector<NightCase> cases = {
        {"30 1 * * fixed", {"fixed@01:30:00.000"}},
        {"0-2 1 * * first-minutes", {"first-minutes@01:00:00.000", "first-minutes@01:01:00.000",
                                     "first-minutes@01:02:00.000"}},
        {"*/30 1 * * half-hours", {"half-hours@01:00:00.000", "half-hours@01:30:00.000"}},
        {"45 0-1 * * ranged", {"ranged@01:45:00.000"}},
        {"0 1,2 * * listed", {"listed@01:00:00.000", "listed@02:00:00.000"}},
        {"30 * * * any-hour", {"any-hour@01:30:00.000", "any-hour@01:30:00.000"}},
        {"30 */1 * * stepped", {"stepped@01:30:00.000", "stepped@01:30:00.000"}},
        {"30 1-23/1 * * stepped-range", {"stepped-range@01:30:00.000", "stepped-range@01:30:00.000"}},
        {"30 1 * 1 mondays", {}},
        {"0 2 * * two", {"two@02:00:00.000"}},
    };
    // clang-format on
    for (const NightCase& c : cases) {
        SCOPED_TRACE(c.line);
        RunNight("2026-11-01 00:58:30", std::string(c.line) + "\n", night);
        EXPECT_EQ(LaunchTimes(), c.launches);
    }
}

TEST_F(DaylightSavingTest, TheLogSaysWhatEachNightDidAndWhy)
{
    RunNight("2026-03-08 01:59:30", "30 2 * * \"backup.cmd\"\n30 * * * report\n", 90 * 1000);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "08.03.2026 01:59:30 Vesk service has being started.",
                              "08.03.2026 03:00:00 Task \"backup.cmd\" runs now in place of 02:30, which the clocks "
                              "skipped as they went forward.",
                              "08.03.2026 03:00:00 Try to run task \"backup.cmd\" - success.",
                              "08.03.2026 03:01:00 Vesk service has beeing stopped.",
                          }));
    // From 00:59:30 EDT to 01:30:30 EST.
    RunNight("2026-11-01 00:59:30", "30 1 * * \"backup.cmd\"\n30 * * * report\n", 91 * 60 * 1000);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "01.11.2026 00:59:30 Vesk service has being started.",
                              "01.11.2026 01:30:00 Try to run task \"backup.cmd\" - success.",
                              "01.11.2026 01:30:00 Try to run task \"report\" - success.",
                              "01.11.2026 01:30:00 Task \"backup.cmd\" not started: its hours are fixed, and 01:30 "
                              "came once already, before the clocks went back.",
                              "01.11.2026 01:30:00 Try to run task \"report\" - success.",
                              "01.11.2026 01:30:30 Vesk service has beeing stopped.",
                          }));
}

// The rule's answer from the field text, with the parser's own grammar.
TEST(FixedHoursTest, AFieldOfNumbersListsAndRangesNamesFixedHoursAndNoOtherDoes)
{
    struct Case {
        const char* field;
        bool fixed;
    };
    const Case cases[] = {
        {"2", true},    {"1-3", true},  {"2,14", true}, {"1-3,22", true},  {"22-2", true},  {"0-23", true},
        {"*", false},   {"*/2", false}, {"*/1", false}, {"0-23/2", false}, {"1,/2", false}, {"/2", false},
        {"1,*", false}, {"2-", true},   {"x", false},   {"5/2", false},    {"023", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(FieldHasFixedValues(c.field), c.fixed);
    }
}

// The zone's changes as the rule sees them, by the fake's zone: the second
// pass lasts as long as the change, and the skipped minutes are the local
// minutes between the minute before the jump and the jump.
TEST_F(DaylightSavingTest, TheChangesOfTheZoneAreFoundWhereTheyLie)
{
    fake::Reset("2026-11-01 00:00:00");
    const int64_t fallBack = 1793512800 / 60;       // 2026-11-01 06:00 UTC: 02:00 EDT becomes 01:00 EST
    const int64_t springForward = 1772953200 / 60;  // 2026-03-08 07:00 UTC: 02:00 EST becomes 03:00 EDT
    EXPECT_FALSE(IsSecondPass(fallBack - 1));
    EXPECT_TRUE(IsSecondPass(fallBack));
    EXPECT_TRUE(IsSecondPass(fallBack + 59));
    EXPECT_FALSE(IsSecondPass(fallBack + 60));
    EXPECT_FALSE(IsSecondPass(springForward));
    EXPECT_TRUE(SkippedBefore(fallBack).Empty());
    EXPECT_TRUE(SkippedBefore(springForward - 1).Empty());
    EXPECT_TRUE(SkippedBefore(springForward + 1).Empty());
    LocalSpan skipped = SkippedBefore(springForward);
    EXPECT_EQ(skipped.from, springForward - 5 * 60);  // 02:00 local
    EXPECT_EQ(skipped.to, springForward - 4 * 60);    // 03:00 local
}

}  // namespace

#include "scheduler/entry_match.h"

#include <ctime>
#include <string>

#include "scheduler_fixture.h"

namespace {

class EntryMatchesTest : public SchedulerTest {};

constexpr int kSunday = 0, kMonday = 1, kSaturday = 6;

TEST_F(EntryMatchesTest, AllFourFieldsMustMatchAndTheCommandIsFilledEitherWay)
{
    const char* line = "0 8 * 1-5 \"c:\\bin\\job.exe -q daily\"";
    char command[kCommandSize] = "";
    std::tm mondayEight = LocalTime(kMonday, 21, 8, 0);
    EXPECT_TRUE(EntryMatches(line, command, &mondayEight));
    EXPECT_STREQ(command, "c:\\bin\\job.exe -q daily");

    char other[kCommandSize] = "";
    std::tm saturdayEight = LocalTime(kSaturday, 26, 8, 0);
    EXPECT_FALSE(EntryMatches(line, other, &saturdayEight));
    EXPECT_STREQ(other, "c:\\bin\\job.exe -q daily");

    for (int day = kSunday; day <= kSaturday; ++day) {
        std::tm midnight = LocalTime(day, 1, 0, 0);
        EXPECT_FALSE(EntryMatches("0 * * 7 cmd", command, &midnight));
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(EntryMatchesTest, AnInvalidFieldIsReportedOnlyWhenTheFieldsBeforeItMatch)
{
    char command[kCommandSize];
    std::tm oneMinutePast = LocalTime(kMonday, 21, 0, 1);
    EXPECT_FALSE(EntryMatches("0 5/2 * * cmd", command, &oneMinutePast));
    EXPECT_EQ(Log(), "");

    for (int hour : {0, 1, 13}) {
        std::tm fullHour = LocalTime(kMonday, 21, hour, 0);
        EXPECT_FALSE(EntryMatches("0 5/2 * * cmd", command, &fullHour));
    }
    const std::string message = "22.12.2026 10:05:30 Can't understand: \"5/2\"\r\n";
    EXPECT_EQ(Log(), message + message + message);
}

TEST_F(EntryMatchesTest, TheFirstFieldThatDoesNotMatchEndsTheTest)
{
    char command[kCommandSize];
    std::tm firstMidnight = LocalTime(kMonday, 1, 0, 0);
    EXPECT_FALSE(EntryMatches("0 0 -1 1-* cmd", command, &firstMidnight));
    EXPECT_EQ(Log(), "22.12.2026 10:05:30 Can't understand: \"-1\"\r\n");
}

TEST_F(EntryMatchesTest, ANonEntryNeverMatchesAndLeavesTheCommandBuffer)
{
    char command[kCommandSize] = "before";
    std::tm anyTime = LocalTime(kMonday, 21, 10, 0);
    EXPECT_FALSE(EntryMatches("0 * * * \"\"", command, &anyTime));
    EXPECT_STREQ(command, "before");
    EXPECT_EQ(Log(), "");
}

}  // namespace

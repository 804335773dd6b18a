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

namespace {

class EntryRuledOutTest : public SchedulerTest {};

// The in-place reading rules a line out only where EntryMatches, reading it
// whole, would give false without a word; the other lines are left to it.
TEST_F(EntryRuledOutTest, ALineIsRuledOutOnlyWhenTheWholeReadingWouldSayNotDueSilently)
{
    struct Case {
        std::string line;
        bool ruledOut;
    };
    const std::string field256(256, '1');
    const std::vector<Case> cases = {
        {"0 8 * 1-5 \"c:\\bin\\job.exe -q daily\"", false},  // due
        {"1 8 * 1-5 cmd", true},                             // the minute does not match
        {"0 9 * 1-5 cmd", true},                             // the hour
        {"0 8 2 1-5 cmd", true},                             // the day of month
        {"0 8 * 0,6 cmd", true},                             // the day of week
        {"0 5/2 * * cmd", false},                            // the hour cannot be read: reported
        {"1 5/2 * * cmd", true},                             // ... but the minute rules the line out first
        {"5/2 8 * * cmd", false},
        {"0 8 * 1-* cmd", false},
        {"0 5/2 * *", false},  // no entry: the whole reading tells that nothing is said
        {"0 8 * 1-5", false},  // the fields match, the line is no entry
        {"0 8 * 1-5 \"\"", false},
        {"# 0 8 * 1-5 cmd", true},
        {"0 8 # * 1-5 cmd", true},
        {"0 8 *", true},
        {"", true},
        {"0x8 * 1-5 cmd", false},  // any other byte separates fields
        {"0\t8  *   1-5 cmd", false},
        {"*/15,3 8 * 1-5 cmd", false},
        {"0 8-9/2 * 1-5 cmd", false},
        {"0 9-7 * 1-5 cmd", true},  // a wrapped range without 8
        {"0 7-9,11 * 1-5 cmd", false},
        {"0 " + field256 + " * 1-5 cmd", true},      // a field too long: no entry
        {"0 8 * 1-5 cmd\rmore", false},              // a line in place ends at its CR
        {std::string("0 8\0 * 1-5 cmd", 14), true},  // ... and at a NUL
        {"00 08 * 1-5 cmd", false},                  // numbers of two digits
        {"60 8 * 1-5 cmd", true},
        {"0 008 * 1-5 cmd", false},  // a longer number
        {"0 009 * 1-5 cmd", true},
        {"0 7,8,9 * 1-5 cmd", false},  // a list of three
        {"0 7,9,10 * 1-5 cmd", true},
        {"0 7,8 * 1-5 cmd", false},  // a list of two
        {"0 7,9 * 1-5 cmd", true},
        {"0 */4 * 1-5 cmd", false},  // steps
        {"0 */3 * 1-5 cmd", true},
        {"0 4-10/4 * 1-5 cmd", false},
        {"0 4-10/3 * 1-5 cmd", true},
        {"0 22-9/4 * 1-5 cmd", false},
        {"0 9-7/2 * 1-5 cmd", true},
        {"0 */4,3 * 1-5 cmd", false},  // the reading stops after the step
        {"0 8/2 * 1-5 cmd", false},    // a step after a lone number cannot be read
        {"0 */0 * 1-5 cmd", false},    // nor a step of 0
        {"0 *,8 * 1-5 cmd", false},    // nor `*` before a comma
        {"0 8- * 1-5 cmd", false},     // a range left open is its low end alone
        {"0 7- * 1-5 cmd", true},
        {"5-3 8 * 1-5 cmd", false},  // a wrapped minute
        {"5-3 9 * 1-5 cmd", true},
        {"0 8", true},  // the line ends after a field that matches
        {"0 8 * 1-5#cmd", false},
        {"0 8#* 1-5 cmd", true},
        {"0 8 *,1 1-5 cmd", false},
        {"  0 8 * 1-5 cmd", false},  // blanks before the minute
        {"  1 8 * 1-5 cmd", true},
    };
    std::tm mondayEight = LocalTime(1, 21, 8, 0);
    const FieldValues values = TickFieldValues(&mondayEight);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_EQ(EntryRuledOut(c.line.c_str(), values), c.ruledOut);
        // The search for the line's end starts where the reading stopped,
        // which is never past that end.
        const char* readTo = nullptr;
        EntryRuledOut(c.line.c_str(), values, &readTo);
        size_t lineEnd = c.line.find_first_of(std::string("\r\n\0", 3));
        EXPECT_GE(readTo, c.line.c_str());
        EXPECT_LE(readTo, c.line.c_str() + (lineEnd == std::string::npos ? c.line.size() : lineEnd));
        if (c.ruledOut) {
            char command[kCommandSize];
            std::string line = c.line.substr(0, c.line.find_first_of(std::string("\r\n\0", 3)));
            size_t logged = Log().size();
            EXPECT_FALSE(EntryMatches(line.c_str(), command, &mondayEight));
            EXPECT_EQ(Log().size(), logged);
        }
    }
}

}  // namespace

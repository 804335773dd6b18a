/*
 * Runs the scheduler's log against a fake file system to check when it is renamed to numbered
 * files, and checks separately how the two settings behind this are read. Each rotation case
 * places settings and older logs, starts the scheduler, writes the same twelve lines and compares
 * the files left with text built by the fixture's helpers. The expected text comes from the same
 * builders as the written lines, so a lost, split or misplaced line shows up as a difference.
 */
#include <map>
#include <string>
#include <vector>

#include "scheduler/activity_log.h"
#include "scheduler/log_settings.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/scheduler_run.h"
#include "scheduler_fixture.h"

namespace {

class LogRotationTest : public SchedulerTest {
protected:
    // Gives the names of renamed logs only; number 0 would yield a name ending in ".0", so the
    // live log has to be addressed as kLog.
    static std::string Rotated(int number) { return std::string(kLog) + "." + std::to_string(number); }

    // Line `number` of the test: 210 bytes, the first 160 of them (with the
    // timestamp) written as a launch report's start, the rest continuing it.
    static std::string Start(int number)
    {
        std::string text = "Try to run task \"line " + std::to_string(100 + number) + "\"";
        // Pads to 140 bytes: the text takes 26, leaving 114. Text longer than 140 would make the
        // unsigned subtraction wrap.
        return text + std::string(140 - text.size(), 's');
    }
    static std::string Rest() { return std::string(48, 'r') + "\r\n"; }
    // Both ends are included: Lines(6, 10) is five lines, 1050 bytes.
    static std::string Lines(int first, int last)
    {
        std::string lines;
        for (int number = first; number <= last; ++number) {
            // The 20-byte timestamp is fixed and compared byte for byte, so the log's clock has to
            // show exactly this time for every line.
            lines += "22.12.2026 10:05:30 " + Start(number) + Rest();
        }
        return lines;
    }
};

struct RotationCase {
    const char* name;
    std::string log;                    // section Log of the settings
    std::map<int, std::string> before;  // VeskNT.log.N there before
    int refused;                        // the file whose renames fail (0 the log, -1 none) ...
    int releasedAtLine;                 // ... until this line starts
    std::map<int, std::string> after;   // VeskNT.log.N after line 12; 0 is VeskNT.log
};

// Twelve lines of 210 bytes with MaxSizeKB=1: a line whose start would take
// the log past 1024 bytes renames it first, so five lines fit; the end of the
// fifth takes the log past the size, since its start fitted.
TEST_F(LogRotationTest, TheLogIsRenamedBeforeALineWouldPassItsSizeAndNoLineIsLostOrSplit)
{
    const std::vector<RotationCase> cases = {
        {"without section Log the log only grows", "", {}, -1, 0, {{0, Lines(1, 12)}}},
        {"MaxSizeKB=0 and a Keep only grow it too", "MaxSizeKB=0\nKeep=3\n", {}, -1, 0, {{0, Lines(1, 12)}}},
        {"a value not understood leaves the default", "MaxSizeKB=1 KB\n", {}, -1, 0, {{0, Lines(1, 12)}}},
        {"renamed at the size, the older moved up",
         "MaxSizeKB=1\n",
         {},
         -1,
         0,
         {{0, Lines(11, 12)}, {1, Lines(6, 10)}, {2, Lines(1, 5)}}},
        {"Keep=1 removes the last",
         "maxsizekb=1\nkeep=1\n",
         {{1, "old 1\r\n"}},
         -1,
         0,
         {{0, Lines(11, 12)}, {1, Lines(6, 10)}}},
        {"older logs move up and the one past Keep goes",
         "MaxSizeKB=1\nKeep=3\n",
         {{1, "old 1\r\n"}, {2, "old 2\r\n"}, {3, "old 3\r\n"}},
         -1,
         0,
         {{0, Lines(11, 12)}, {1, Lines(6, 10)}, {2, Lines(1, 5)}, {3, "old 1\r\n"}}},
        {"a number missing is filled, the ones above it moving only when it is full",
         "MaxSizeKB=1\nKeep=4\n",
         {{1, "old 1\r\n"}, {3, "old 3\r\n"}},
         -1,
         0,
         {{0, Lines(11, 12)}, {1, Lines(6, 10)}, {2, Lines(1, 5)}, {3, "old 1\r\n"}, {4, "old 3\r\n"}}},
        {"a log held against renames takes the lines, and is renamed at the next line once free",
         "MaxSizeKB=1\n",
         {},
         0,
         9,
         {{0, Lines(9, 12)}, {1, Lines(1, 8)}}},
        {"a retry after the older logs moved up removes no second one",
         "MaxSizeKB=1\nKeep=2\n",
         {{1, "old 1\r\n"}, {2, "old 2\r\n"}},
         0,
         8,
         {{0, Lines(8, 12)}, {1, Lines(1, 7)}, {2, "old 1\r\n"}}},
        {"a renamed log held stops the move, and nothing is lost",
         "MaxSizeKB=1\n",
         {{1, "old 1\r\n"}},
         1,
         7,
         {{0, Lines(12, 12)}, {1, Lines(7, 11)}, {2, Lines(1, 6)}, {3, "old 1\r\n"}}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework runs SetUp once per test, not per case, so each round of the loop calls it
        // again.
        SetUp();
        fake::SetFile(kSettings, "[Log]\n" + c.log);
        for (const auto& [number, content] : c.before) {
            fake::SetFile(Rotated(number), content);
        }
        StartFromSettingsFile(kSettings);
        const std::string refused = c.refused == 0 ? kLog : Rotated(c.refused);
        // With -1 the name built above goes unused, and a releasedAtLine of 0 matches no line, so
        // such cases never touch the refusal.
        if (c.refused >= 0) {
            fake::RefuseRename(refused, true);
        }
        for (int line = 1; line <= 12; ++line) {
            if (line == c.releasedAtLine) {
                fake::RefuseRename(refused, false);
            }
            WriteLog(Start(line).c_str());
            ContinueLogLine(Rest().c_str());
        }
        EXPECT_EQ(Log(), c.after.at(0));
        // Goes one past the highest number any case expects, 4, so a file moved too far or not
        // removed by Keep is noticed.
        for (int number = 1; number <= 5; ++number) {
            auto expected = c.after.find(number);
            EXPECT_EQ(fake::FileExists(Rotated(number)), expected != c.after.end()) << number;
            if (expected != c.after.end()) {
                EXPECT_EQ(fake::FileContent(Rotated(number)), expected->second) << number;
            }
        }
    }
}

struct LogSettingCase {
    std::string section;
    uint32_t maxSizeKB;
    uint32_t keep;
};

// Rows sit on both sides of the limits: 1048576 and 99 are taken, while 1048577, 100 and a Keep of
// 0 fall back to the defaults, 0 and 5. A refused value is not clamped to the nearest limit.
TEST(LogSettingsTest, OnlyWholeNumbersWithinTheirRangesAreTaken)
{
    const std::vector<LogSettingCase> cases = {
        {"", 0, 5},
        {"MaxSizeKB=10240\nKeep=5\n", 10240, 5},
        {"maxsizekb = 1048576\nKEEP=99\n", 1048576, 99},
        {"MaxSizeKB=1\nKeep=1\n", 1, 1},
        {"MaxSizeKB=1048577\nKeep=0\n", 0, 5},
        {"MaxSizeKB=-1\nKeep=100\n", 0, 5},
        {"MaxSizeKB=10 MB\nKeep=5.5\n", 0, 5},
        {"MaxSizeKB=99999999999999999999\n", 0, 5},
        // Cut short by the value buffer, it would read as 5.
        {"MaxSizeKB=" + std::string(70, '0') + "5\n", 0, 5},
        {"MaxSizeKB=\"64\"\nKeep=007\n", 64, 7},  // the profile reader's quotes
    };
    for (const LogSettingCase& c : cases) {
        SCOPED_TRACE(c.section);
        // Calls the reader on text directly, so no scheduler or log is needed here.
        LogSettings read = ReadSettingsText("[Log]\n" + c.section, ReadLogSettings);
        EXPECT_EQ(read.maxSizeKB, c.maxSizeKB);
        EXPECT_EQ(read.keep, c.keep);
    }
}

}  // namespace

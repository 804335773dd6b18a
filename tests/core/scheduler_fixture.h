// A scheduler on the fake platform, in a clean state for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "scheduler/activity_log.h"
#include "scheduler/guarded_files.h"
#include "scheduler/program_files.h"
#include "scheduler/program_folder.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/scheduler_run.h"
#include "scheduler/table_scan.h"

// A local time for the tests of entries and fields.
// What `read` makes of a settings file that holds `text`, on a fresh fake
// platform.
template <typename Read>
auto ReadSettingsText(const std::string& text, Read read)
{
    fake::Reset("2026-12-22 10:05:30");
    fake::SetFile("C:\\Vesk\\VeskNT.ini", text);
    SettingsHandle settings = 0;
    uint64_t size = 0;
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath("C:\\Vesk\\VeskNT.ini", FileUse::Settings, &verdict);
    bool opened = PlatformOpenSettings(file, "C:\\Vesk\\VeskNT.ini", kMaxSettingsSize, &settings, &size);
    EXPECT_TRUE(opened);
    auto result = read(settings);
    if (opened) {
        PlatformCloseSettings(settings);
    }
    return result;
}

inline std::tm LocalTime(int dayOfWeek, int dayOfMonth, int hour, int minute)
{
    std::tm time{};
    time.tm_wday = dayOfWeek;
    time.tm_mday = dayOfMonth;
    time.tm_hour = hour;
    time.tm_min = minute;
    return time;
}

class SchedulerTest : public ::testing::Test {
protected:
    static constexpr char kDirectory[] = "C:\\Vesk\\";
    static constexpr char kTable[] = "C:\\Vesk\\VeskNT.tab";
    static constexpr char kSettings[] = "C:\\Vesk\\VeskNT.ini";
    static constexpr char kLog[] = "C:\\Vesk\\VeskNT.log";

    void SetUp() override
    {
        fake::SetTimeZone("GMT0");
        fake::Reset("2026-12-22 10:05:30");
        fake::SetProgramDirectory(kDirectory);
        gStopFlag = false;
        SetActivityLog(kLog);  // as a run sets it
        ForgetFileVerdicts();
        SetHostReport(nullptr);
    }

    // What one run leaves behind: a raised stop flag.
    static void ResetRunState() { gStopFlag = false; }

    static bool ReportRunningToNoOne() { return true; }

    // A run from the program directory, as debug mode runs it.
    static RunEnd Run(ReportRunning reportRunning = ReportRunningToNoOne)
    {
        return RunFromProgramDirectory(reportRunning, ClockNotices::FromTheSystem);
    }

    static std::string Log() { return fake::FileContent(kLog); }

    // The commands launched, in order.
    static std::vector<std::string> Commands()
    {
        std::vector<std::string> commands;
        for (const fake::Launch& launch : fake::Launches()) {
            commands.push_back(launch.command);
        }
        return commands;
    }

    // "command@HH:MM:SS.mmm" for each launch, in order.
    static std::vector<std::string> LaunchTimes()
    {
        std::vector<std::string> launches;
        for (const fake::Launch& launch : fake::Launches()) {
            launches.push_back(launch.command + "@" + launch.localTime);
        }
        return launches;
    }

    // The lines of the log, each without its CR LF.
    static std::vector<std::string> LogLines()
    {
        std::vector<std::string> lines;
        std::string log = Log();
        for (size_t start = 0; start < log.size();) {
            size_t end = log.find("\r\n", start);
            if (end == std::string::npos) {
                lines.push_back(log.substr(start));
                break;
            }
            lines.push_back(log.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
};

// The tests that drive a whole run or a whole check: the activity log is
// unset, as when the process begins, since a run sets it itself and a check
// writes none.
class WholeRunTest : public SchedulerTest {
protected:
    void SetUp() override
    {
        SchedulerTest::SetUp();
        SetActivityLog("");
    }
};

// The tests of one scan: the table holds `table`, the tick is Tuesday the
// 22nd at 10:15.
class ScanTest : public SchedulerTest {
protected:
    std::tm tick_ = LocalTime(2, 22, 10, 15);

    void Scan(const std::string& table)
    {
        fake::SetFile(kTable, table);
        ScanScheduleTable(kTable, &tick_);
    }
};

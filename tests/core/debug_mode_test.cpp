/*
 * Checks the console run of the scheduler on the fake platform, first its event handler alone and
 * then RunDebugMode as a whole. The handler answers an event by setting gStopFlag and printing a
 * line, or leaves both alone and returns false. In the whole run a timed callback sends Ctrl+C
 * through the handler that the run has registered, so RunDebugMode can return. Runs that are
 * refused at the start are judged by their status and their console text.
 */
#include "framework/debug_mode.h"

#include <string>

#include "scheduler_fixture.h"

namespace {

class DebugModeTest : public SchedulerTest {};

TEST_F(DebugModeTest, CtrlCAndCtrlBreakStopTheSchedulerOtherEventsAreLeftToTheSystem)
{
    struct Case {
        uint32_t event;
        bool handled;
    };
    const Case cases[] = {
        {kConsoleCtrlC, true},   {kConsoleCtrlBreak, true}, {kConsoleClose, false},
        {kConsoleLogoff, false}, {kConsoleShutdown, false}, {7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // A handled event leaves the flag true, so without this the cases after Ctrl+Break, which
        // expect false, would fail on the value left over.
        gStopFlag = false;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(ConsoleCtrlHandler(c.event), c.handled);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.handled ? "Stopping Vesk Schedule Service.\n" : "");
        EXPECT_EQ(gStopFlag.load(), c.handled);
    }
}

TEST_F(DebugModeTest, RunsTheSchedulerInTheConsoleUntilCtrlC)
{
    fake::SetFile(kTable, "* * * * job\n");
    // Queued before the run, since RunDebugMode blocks until it is stopped. Ten seconds past the
    // minute leaves room for one tick, at 10:06:00, hence the single start in the log.
    fake::AtLocal("2026-12-22 10:06:10", [] {
        ASSERT_NE(fake::ConsoleHandler(), nullptr);
        fake::ConsoleHandler()(kConsoleCtrlC);
    });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunDebugMode(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Debugging Vesk Schedule Service.\nStopping Vesk Schedule Service.\n");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                                    "22.12.2026 10:06:00 Try to run task \"job\" - success.",
                                                    "22.12.2026 10:06:10 Vesk service has beeing stopped."}));
}

TEST_F(DebugModeTest, ARunThatCannotBeginSaysWhyAndEndsWithStatus1)
{
    fake::HoldDirectoryLock(kDirectory);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunDebugMode(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Debugging Vesk Schedule Service.\n"
              "Another scheduler runs from C:\\Vesk\\, so this one does not start.\n");

    ResetRunState();
    fake::Reset("2026-12-22 10:05:30");
    fake::SetProgramDirectory(kDirectory);
    fake::SetDirectoryLockUnavailable(true);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunDebugMode(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Debugging Vesk Schedule Service.\n"
              "The lock C:\\Vesk\\VeskNT.lock, which keeps a second scheduler out, cannot be had (access denied (5)), "
              "so this one does not start.\n"
              "It may have been left by another account's run: once no scheduler runs from C:\\Vesk\\, remove "
              "C:\\Vesk\\VeskNT.lock, and this one can start.\n");

    ResetRunState();
    fake::Reset("2026-12-22 10:05:30");
    ResetRunState();
    // The path has 3 + 600 + 1 = 604 characters, over the limit of 511 that the message names.
    fake::SetProgramDirectory(("C:\\" + std::string(600, 'd') + "\\").c_str());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunDebugMode(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Debugging Vesk Schedule Service.\n"
              "The program directory's path is too long for the paths of its files (at most 511 characters), so "
              "the scheduler does not start.\n");
    EXPECT_FALSE(fake::FileExists(kLog));
}

}  // namespace

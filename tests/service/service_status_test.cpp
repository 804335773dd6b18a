// Status reports, error events, error texts and the control handler, against
// the real Win32 calls. With no status handle every report fails (with 6,
// ERROR_INVALID_HANDLE) and the record keeps what was sent.
#include "framework/service_status.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/service_host.h"
#include "scheduler/scheduler_run.h"

namespace {

class ServiceStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetServiceStatus();
        gStopFlag = false;
    }

    struct Sent {
        DWORD state, controls, exitCode, checkPoint, waitHint;
    };
    static void ExpectRecord(const Sent& expected)
    {
        const SERVICE_STATUS status = LastServiceStatus();
        EXPECT_EQ(status.dwCurrentState, expected.state);
        EXPECT_EQ(status.dwControlsAccepted, expected.controls);
        EXPECT_EQ(status.dwWin32ExitCode, expected.exitCode);
        EXPECT_EQ(status.dwCheckPoint, expected.checkPoint);
        EXPECT_EQ(status.dwWaitHint, expected.waitHint);
    }
};

constexpr DWORD kControlsAccepted =
    SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_TIMECHANGE | SERVICE_ACCEPT_POWEREVENT;

TEST_F(ServiceStatusTest, TheReportsOfARunCarryTheirControlsAndCheckpoints)
{
    SetServiceStatusHandle(nullptr);
    EXPECT_EQ(LastServiceStatus().dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));

    EXPECT_FALSE(ReportServiceStatus(SERVICE_START_PENDING, NO_ERROR, 3000));
    ExpectRecord({SERVICE_START_PENDING, 0, 0, 1, 3000});
    EXPECT_EQ(RecordedErrorCode(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    ReportServiceStatus(SERVICE_RUNNING, NO_ERROR, 3000);
    ExpectRecord({SERVICE_RUNNING, kControlsAccepted, 0, 0, 3000});
    ReportServiceStatusAgain();
    ExpectRecord({SERVICE_RUNNING, kControlsAccepted, 0, 0, 0});

    ReportServiceStatus(SERVICE_STOP_PENDING, NO_ERROR, 0);
    ExpectRecord({SERVICE_STOP_PENDING, kControlsAccepted, 0, 2, 0});
    ReportServiceStatusAgain();
    ExpectRecord({SERVICE_STOP_PENDING, kControlsAccepted, 0, 3, 0});

    ReportServiceStatus(SERVICE_STOPPED, RecordedErrorCode(), 0);
    ExpectRecord({SERVICE_STOPPED, kControlsAccepted, ERROR_INVALID_HANDLE, 0, 0});
    EXPECT_EQ(NextCheckPoint(), 4u);
}

// Run a second time by CTest with Wine's event-log output on, which then
// shows each event's two strings.
TEST_F(ServiceStatusTest, AFailedReportAndAnyErrorEventRecordTheirCode)
{
    EXPECT_FALSE(ReportServiceStatus(SERVICE_RUNNING, NO_ERROR, 3000));
    EXPECT_EQ(RecordedErrorCode(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0x80070005);
    ReportErrorEvent("a code with its highest bit set", EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(RecordedErrorCode(), 0x80070005u);
}

TEST_F(ServiceStatusTest, ARunThatCannotBeginGivesItsCodeAndAnEvent)
{
    RecordRunEnd(RunEnd::Stopped);
    RecordRunEnd(RunEnd::CantRunService);  // its failed report has written its own
    EXPECT_EQ(RecordedErrorCode(), 0u);
    RecordRunEnd(RunEnd::AlreadyRunning);
    EXPECT_EQ(RecordedErrorCode(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
    RecordRunEnd(RunEnd::ProgramDirectoryTooLong);
    EXPECT_EQ(RecordedErrorCode(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(ServiceStatusTest, StopAndShutdownStopTheSchedulerOtherControlsReReport)
{
    struct Case {
        DWORD control;
        DWORD reported;
        bool stops;
    };
    const Case cases[] = {
        {SERVICE_CONTROL_STOP, SERVICE_STOP_PENDING, true},
        {SERVICE_CONTROL_SHUTDOWN, SERVICE_STOP_PENDING, true},
        {SERVICE_CONTROL_INTERROGATE, SERVICE_RUNNING, false},
        {200, SERVICE_RUNNING, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        gStopFlag = false;
        ReportServiceStatus(SERVICE_RUNNING, NO_ERROR, 3000);
        EXPECT_EQ(ServiceCtrlHandler(c.control, 0, nullptr, nullptr), static_cast<DWORD>(NO_ERROR));
        EXPECT_EQ(LastServiceStatus().dwCurrentState, c.reported);
        EXPECT_EQ(LastServiceStatus().dwWaitHint, 0u);
        EXPECT_EQ(gStopFlag.load(), c.stops);
    }
}

TEST_F(ServiceStatusTest, ATimeChangeEndsTheSchedulersPauseAndStopsNothing)
{
    ASSERT_TRUE(PlatformWatchClock(ClockNotices::FromTheCaller));
    gStopFlag = false;
    ClockReading seen;
    PlatformReadClock(&seen);
    while (seen.local.tm_sec > 49) {  // ten seconds or more before the minute ends
        PlatformPause(200);
        PlatformReadClock(&seen);
    }
    ServiceCtrlHandler(SERVICE_CONTROL_TIMECHANGE, 0, nullptr, nullptr);
    EXPECT_FALSE(gStopFlag.load());
    EXPECT_TRUE(PlatformPauseUntilNextMinute(seen, kPauseWithoutLimit));  // ends at once, told of the setting
    ClockReading after;
    PlatformReadClock(&after);
    EXPECT_EQ(after.local.tm_min, seen.local.tm_min);
}

// A resume, by either of the events the system sends for it, is looked at
// once and ends the pause under way; the event of going to sleep and a
// change of the power source are no resume.
TEST_F(ServiceStatusTest, APowerEventOfAResumeIsSeenOnceAndEndsThePause)
{
    struct Case {
        DWORD event;
        bool resume;
    };
    const Case cases[] = {
        {PBT_APMRESUMEAUTOMATIC, true},
        {PBT_APMRESUMESUSPEND, true},
        {PBT_APMSUSPEND, false},
        {PBT_APMPOWERSTATUSCHANGE, false},
    };
    ASSERT_TRUE(PlatformWatchClock(ClockNotices::FromTheCaller));
    PlatformResumedSinceLastLook();  // nothing left from before
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        gStopFlag = false;
        EXPECT_EQ(ServiceCtrlHandler(SERVICE_CONTROL_POWEREVENT, c.event, nullptr, nullptr),
                  static_cast<DWORD>(NO_ERROR));
        EXPECT_FALSE(gStopFlag.load());
        EXPECT_EQ(PlatformResumedSinceLastLook(), c.resume);
        EXPECT_FALSE(PlatformResumedSinceLastLook());  // once
        if (c.resume) {
            // The wake-up it left ends a pause at once, long as it would be.
            DWORD before = GetTickCount();
            PlatformPause(5000);
            EXPECT_LT(GetTickCount() - before, 4000u);
        }
    }
}

// The system's message for `code` without its line end, as FormatMessageA gives it.
std::string SystemMessage(DWORD code, DWORD* length)
{
    char* text = nullptr;
    *length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text != nullptr ? std::string(text, *length) : std::string();
    LocalFree(text);
    if (message.size() >= 2 && message.substr(message.size() - 2) == "\r\n") {
        message.resize(message.size() - 2);
    }
    return message;
}

TEST(ErrorTextTest, TheSystemsMessageAndTheCodeOrNothing)
{
    DWORD length = 0;
    const std::string message = SystemMessage(ERROR_ACCESS_DENIED, &length);
    ASSERT_FALSE(message.empty());
    char buffer[256] = "untouched";

    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(std::string(GetErrorText(buffer, 256)), message + " (0x5)");
    SetLastError(ERROR_SERVICE_EXISTS);
    EXPECT_EQ(std::string(GetErrorText(buffer, 256)), SystemMessage(ERROR_SERVICE_EXISTS, &length) + " (0x431)");
    SystemMessage(ERROR_ACCESS_DENIED, &length);

    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(std::string(GetErrorText(buffer, static_cast<int>(length) + 14)), message + " (0x5)");
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(std::string(GetErrorText(buffer, static_cast<int>(length) + 13)), "");

    SetLastError(0x20000001);  // a code of an application's own: no system message
    EXPECT_EQ(std::string(GetErrorText(buffer, 256)), "");
}

}  // namespace

// The pause until the next minute on the real clock: it ends at the minute,
// on a notice of a setting of the clock, and at once when the minute it was
// given is gone, and it tells whether a notice ended it. (The clock of the
// machine is never set here; settings of it are the fake's to test.)
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace {

class MinutePauseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PlatformWatchClock(ClockNotices::FromTheSystem)); }

    // The clock read at least `seconds` before the end of its minute.
    static ClockReading Early(int seconds)
    {
        ClockReading now;
        PlatformReadClock(&now);
        while (now.local.tm_sec > 59 - seconds) {
            PlatformPause(200);
            PlatformReadClock(&now);
        }
        return now;
    }
};

TEST_F(MinutePauseTest, ThePauseEndsAtTheNextMinute)
{
    ClockReading seen;
    PlatformReadClock(&seen);
    EXPECT_FALSE(PlatformPauseUntilNextMinute(seen, kPauseWithoutLimit));  // no setting of the clock
    ClockReading after;
    PlatformReadClock(&after);
    EXPECT_NE(after.local.tm_min, seen.local.tm_min);
    EXPECT_EQ(after.local.tm_sec, 0);  // at the minute, not a second or more later
}

TEST_F(MinutePauseTest, ANoticeOfTheClockEndsThePause)
{
    ClockReading seen = Early(10);
    std::thread notice([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PlatformClockWasSet();
    });
    EXPECT_TRUE(PlatformPauseUntilNextMinute(seen, kPauseWithoutLimit));
    notice.join();
    ClockReading after;
    PlatformReadClock(&after);
    EXPECT_EQ(after.local.tm_min, seen.local.tm_min);  // ended before the minute did

    // The notice is taken: the next pause lasts its time, and tells of none.
    int64_t before = PlatformElapsedMilliseconds();
    EXPECT_FALSE(PlatformPauseUntilNextMinute(after, 400));
    EXPECT_GE(PlatformElapsedMilliseconds() - before, 300);
}

TEST_F(MinutePauseTest, ANoticeBeforeThePauseEndsItAtOnceAndIsToldOnce)
{
    ClockReading seen = Early(10);
    PlatformClockWasSet();
    // A pause of another kind leaves the notice to the pause until the minute.
    PlatformPause(50);
    EXPECT_TRUE(PlatformPauseUntilNextMinute(seen, kPauseWithoutLimit));
    ClockReading after;
    PlatformReadClock(&after);
    EXPECT_EQ(after.local.tm_min, seen.local.tm_min);
    EXPECT_FALSE(PlatformPauseUntilNextMinute(after, 100));  // ends at its limit
}

// The minutes of a host whose starts are spread: read 1.5 s less late than
// now lies into the minute, the pause lasts until that long into the next
// minute of the clock read late, not until the minute of the clock itself.
TEST_F(MinutePauseTest, AMinuteReadLateEndsThatLongIntoTheMinute)
{
    ClockReading seen = Early(10);
    uint32_t late = static_cast<uint32_t>(seen.local.tm_sec * 1000 + seen.millisecond + 1500);
    int64_t before = PlatformElapsedMilliseconds();
    EXPECT_FALSE(PlatformPauseUntilNextMinute(seen, kPauseWithoutLimit, late));
    EXPECT_GE(PlatformElapsedMilliseconds() - before, 1400);
    ClockReading after;
    PlatformReadClock(&after);
    EXPECT_EQ(MinuteOfReading(after, late), MinuteOfReading(seen, late) + 1);
    EXPECT_EQ(after.local.tm_min, seen.local.tm_min);  // the clock's own minute is the same
}

TEST_F(MinutePauseTest, AMinuteThatIsGoneEndsThePauseAtOnce)
{
    ClockReading seen = Early(10);
    ClockReading gone = seen;
    gone.local.tm_min = (seen.local.tm_min + 59) % 60;
    gone.utcSeconds -= 60;
    EXPECT_FALSE(PlatformPauseUntilNextMinute(gone, kPauseWithoutLimit));
    ClockReading after;
    PlatformReadClock(&after);
    EXPECT_EQ(after.local.tm_min, seen.local.tm_min);
}

TEST_F(MinutePauseTest, AStopEndsThePauseAndEveryOneAfterIt)
{
    ClockReading seen = Early(10);
    std::thread stop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PlatformWakePause();
    });
    PlatformPauseUntilNextMinute(seen, kPauseWithoutLimit);
    stop.join();
    PlatformPauseUntilNextMinute(seen, kPauseWithoutLimit);
    ClockReading after;
    PlatformReadClock(&after);
    EXPECT_EQ(after.local.tm_min, seen.local.tm_min);
}

// A machine that runs on is never taken for one that slept, however long
// the pause between two looks: natively both clocks move through it alike.
// A resume the system tells of (Windows: the power event, handed on) is seen
// by the next look alone; natively the clocks alone tell, and a suspend
// cannot be made here.
TEST(ResumeTest, NoResumeIsSeenWhileTheMachineRunsOnAndOneToldIsSeenOnce)
{
    PlatformResumedSinceLastLook();  // where the looks count from
    for (int look = 0; look < 3; ++look) {
        PlatformPause(static_cast<uint32_t>(kResumeGapMs) + 300);
        EXPECT_FALSE(PlatformResumedSinceLastLook()) << look;
    }
    PlatformMachineResumed();
#if defined(_WIN32)
    EXPECT_TRUE(PlatformResumedSinceLastLook());
    PlatformPause(0);  // the wake-up it left for the pause, taken
#endif
    EXPECT_FALSE(PlatformResumedSinceLastLook());
}

}  // namespace

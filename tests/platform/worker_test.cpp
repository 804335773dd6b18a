// The worker thread of the real platform: pieces run in the order handed, on
// a thread other than the caller's, and each wakes the caller's pause once,
// never for good as PlatformWakePause does; at its end the pieces not begun
// are handed to the drop instead of run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

struct Record {
    std::mutex lock;
    std::vector<int> ran;
    std::vector<int> dropped;
    std::thread::id thread;
    std::atomic<bool> hold{false};  // the piece under way waits while it is set
};
Record gRecord;

struct Piece {
    int number;
};

void RunPiece(void* context)
{
    Piece* piece = static_cast<Piece*>(context);
    while (gRecord.hold.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        std::lock_guard<std::mutex> held(gRecord.lock);
        gRecord.ran.push_back(piece->number);
        gRecord.thread = std::this_thread::get_id();
    }
    delete piece;
    PlatformWakePauseOnce();
}

void DropPiece(void* context)
{
    Piece* piece = static_cast<Piece*>(context);
    gRecord.dropped.push_back(piece->number);
    delete piece;
}

int64_t PausedFor(uint32_t milliseconds)
{
    int64_t before = PlatformElapsedMilliseconds();
    PlatformPause(milliseconds);
    return PlatformElapsedMilliseconds() - before;
}

TEST(WorkerTest, PiecesRunInOrderOnAThreadOfTheirOwnAndEachWakesThePauseOnce)
{
    if (PausedFor(100) < 50) {
        // A stop asked for earlier in this process (another test) ends every
        // pause for good, so no pause here could show a wake-up once.
        GTEST_SKIP() << "the pause was woken for good earlier in this process; run this test on its own";
    }
    ASSERT_TRUE(PlatformHandToWorker(RunPiece, new Piece{1}));
    EXPECT_LT(PausedFor(10000), 5000);  // woken by the piece, long before the pause's end
    for (int number = 2; number <= 5; ++number) {
        ASSERT_TRUE(PlatformHandToWorker(RunPiece, new Piece{number}));
    }
    auto ranCount = [] {
        std::lock_guard<std::mutex> held(gRecord.lock);
        return gRecord.ran.size();
    };
    for (int tries = 0; tries < 500 && ranCount() < 5; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        std::lock_guard<std::mutex> held(gRecord.lock);
        EXPECT_EQ(gRecord.ran, (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_NE(gRecord.thread, std::this_thread::get_id());
    }
    // The wake-ups were used up: a pause of 300 ms now lasts its time. (The
    // five pieces woke it at most once each; those left are taken first.)
    for (int i = 0; i < 5 && PausedFor(300) < 250; ++i) {
    }
    EXPECT_GE(PausedFor(300), 250);

    // At the end: the piece under way finishes, the others are dropped.
    gRecord.hold = true;
    ASSERT_TRUE(PlatformHandToWorker(RunPiece, new Piece{6}));
    ASSERT_TRUE(PlatformHandToWorker(RunPiece, new Piece{7}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gRecord.hold = false;
    });
    PlatformEndWorker(DropPiece);
    release.join();
    EXPECT_EQ(gRecord.ran.back(), 6);
    EXPECT_EQ(gRecord.dropped, (std::vector<int>{7}));
}

TEST(WorkerTest, TheMachinesNameIsTheSystemsAndACutOneIsRefused)
{
    char name[256];
    ASSERT_TRUE(PlatformMachineName(name, sizeof name));
    EXPECT_GT(std::strlen(name), 0u);
    char tiny[1];
    EXPECT_FALSE(PlatformMachineName(tiny, sizeof tiny));
}

}  // namespace

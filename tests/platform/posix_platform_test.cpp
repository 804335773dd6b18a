// What the POSIX layer adds of its own: console control from signals, the
// pause that a wake-up ends, started processes reaped, and no table read from
// anything but a regular file.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

std::atomic<int> gEvents[8];

bool RecordEvent(uint32_t event)
{
    if (event < 8) {
        ++gEvents[event];
    }
    return true;
}

bool AwaitEvent(uint32_t event, int count)
{
    for (int i = 0; i < 500 && gEvents[event].load() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return gEvents[event].load() >= count;
}

TEST(PosixSignalsTest, InterruptAndTerminateAreCtrlCQuitIsCtrlBreak)
{
    ASSERT_TRUE(PlatformAddConsoleCtrlHandler(RecordEvent));
    kill(getpid(), SIGINT);
    EXPECT_TRUE(AwaitEvent(kConsoleCtrlC, 1));
    kill(getpid(), SIGTERM);
    EXPECT_TRUE(AwaitEvent(kConsoleCtrlC, 2));
    kill(getpid(), SIGQUIT);
    EXPECT_TRUE(AwaitEvent(kConsoleCtrlBreak, 1));
}

TEST(PosixSignalsTest, AWakeUpEndsThePauseUnderWayAndEveryLaterOne)
{
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PlatformWakePause();
    });
    auto start = std::chrono::steady_clock::now();
    PlatformPause(60 * 1000);
    PlatformPause(60 * 1000);
    auto waited = std::chrono::steady_clock::now() - start;
    waker.join();
    EXPECT_LT(waited, std::chrono::seconds(30));
}

// Children of this process that have ended but were never reaped.
int Zombies()
{
    int zombies = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %d", &state, &parent) == 2 && state == 'Z' &&
            parent == getpid()) {
            ++zombies;
        }
    }
    closedir(proc);
    return zombies;
}

TEST(PosixProcessTest, StartedProcessesThatEndAreReaped)
{
    for (int i = 0; i < 5; ++i) {
        ProgramCandidates refused;
        ASSERT_EQ(PlatformStartProcess("true", &refused), StartResult::Started);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Zombies(), 0);
}

class PosixFilesTest : public ScratchDirectoryTest {};

TEST_F(PosixFilesTest, ATableThatIsNoRegularFileIsNeitherWaitedForNorRead)
{
    const std::string fifo = PathOf("VeskNT.tab");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(PlatformOpenTable(fifo.c_str()), kNoFile);
    EXPECT_EQ(PlatformOpenTable(directory_.string().c_str()), kNoFile);
}

TEST_F(PosixFilesTest, ATableReplacedWhileItIsReadKeepsTheContentOfItsOpen)
{
    const std::string table = PathOf("VeskNT.tab");
    WriteFile(table, "* * * * old\n");
    WriteFile(PathOf("new.tab"), "* * * * new\n");
    FileHandle file = PlatformOpenTable(table.c_str());
    ASSERT_NE(file, kNoFile);
    ASSERT_EQ(std::rename(PathOf("new.tab").c_str(), table.c_str()), 0);
    char buffer[64];
    size_t length = 0;
    ASSERT_TRUE(PlatformReadFile(file, buffer, sizeof buffer, &length));
    PlatformCloseFile(file);
    EXPECT_EQ(std::string(buffer, length), "* * * * old\n");
    EXPECT_EQ(ReadFile(table), "* * * * new\n");
}

}  // namespace

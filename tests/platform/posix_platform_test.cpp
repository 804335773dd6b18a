// What the POSIX layer adds of its own: console control from signals, the
// pause that a wake-up ends, started processes reaped and started clean, and
// no table read from anything but a regular file.
#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "open_by_path.h"
#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "scratch_directory.h"
#include "test_programs.h"

namespace {

// Counts are kept per event code and never reset, so a later check in the same process has to
// reckon with what earlier signals added.
std::atomic<int> gEvents[8];

bool RecordEvent(uint32_t event)
{
    // A code of 8 or more has no counter and is dropped, which keeps the index inside the array.
    if (event < 8) {
        ++gEvents[event];
    }
    return true;
}

// The signals are taken by the pause, as the scheduler's thread takes them.
bool AwaitEvent(uint32_t event, int count)
{
    // At most 500 pauses of 10 ms, about 5 seconds. The count is read before each pause, so an
    // event already recorded returns without waiting.
    for (int i = 0; i < 500 && gEvents[event].load() < count; ++i) {
        PlatformPause(10);
    }
    return gEvents[event].load() >= count;
}

TEST(PosixSignalsTest, InterruptAndTerminateAreCtrlCQuitIsCtrlBreak)
{
    // All three signals end a process by default, so the handler is registered before the first
    // one is sent.
    ASSERT_TRUE(PlatformAddConsoleCtrlHandler(RecordEvent));
    kill(getpid(), SIGINT);
    EXPECT_TRUE(AwaitEvent(kConsoleCtrlC, 1));
    kill(getpid(), SIGTERM);
    // SIGINT has already brought this counter to 1, and SIGTERM adds to the same one, so the
    // second signal is proved by a count of 2.
    EXPECT_TRUE(AwaitEvent(kConsoleCtrlC, 2));
    kill(getpid(), SIGQUIT);
    EXPECT_TRUE(AwaitEvent(kConsoleCtrlBreak, 1));
}

// Nothing here undoes the wake-up, so a test in this process that relies on a pause lasting its
// full time has to run before this one.
TEST(PosixSignalsTest, AWakeUpEndsThePauseUnderWayAndEveryLaterOne)
{
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PlatformWakePause();
    });
    auto start = std::chrono::steady_clock::now();
    // The first pause is under way when the wake-up comes after about 100 ms; the second begins
    // after it. If either ran its full 60 seconds, the total would pass the 30 second limit below.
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
        // Entries that are not processes drop out here: most have no stat file inside, while "."
        // leads to /proc/stat, whose first line holds no parenthesis.
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        // The program name stands in parentheses and may itself hold spaces or parentheses, so
        // parsing starts after the last one. From "412 (a) b) Z 87" the scan gets " Z 87": state
        // Z, parent 87.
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
        StartedJob job;
        ASSERT_EQ(PlatformStartProcess("true", Supervision::Unwatched, nullptr, &refused, &job), StartResult::Started);
    }
    // The children need time to run and end. A child still running is not in state Z, so counting
    // at once could give 0 without showing that anything was reaped.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Zombies(), 0);
}

// Whoever starts the scheduler may hand it descriptors that are not
// close-on-exec and signals ignored, as a shell does with `7</etc/hostname`
// or `trap '' HUP`; this process has them so while each test runs, and a
// signal blocked on the thread that starts.
class PosixStartTest : public ScratchDirectoryTest {
protected:
    // Stays -1 until the open succeeds, which tells TearDown whether there is anything to close.
    int handedOver_ = -1;
    struct sigaction hangUpBefore_ {};
    struct sigaction user1Before_ {};
    sigset_t maskBefore_{};

    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        handedOver_ = open("/dev/null", O_RDONLY);  // without O_CLOEXEC
        // A number below 3 would be one the child is allowed to keep, and its presence there would
        // prove nothing about closing the others.
        ASSERT_GE(handedOver_, 3);
        struct sigaction ignored {};
        // An ignored signal stays ignored across exec, whereas a caught one goes back to its
        // default, so ignoring is the state that can leak into a started program.
        ignored.sa_handler = SIG_IGN;
        ASSERT_EQ(sigaction(SIGHUP, &ignored, &hangUpBefore_), 0);
        ASSERT_EQ(sigaction(SIGUSR1, &ignored, &user1Before_), 0);
        // As though the process had been started with them ignored: the
        // platform takes the dispositions as they are at its first start.
        posix::ListSignalsToReset();
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR2);
        // A new thread takes over the mask of the thread that creates it, so the starter thread in
        // the test below has SIGUSR2 blocked too.
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &maskBefore_), 0);
    }

    void TearDown() override
    {
        pthread_sigmask(SIG_SETMASK, &maskBefore_, nullptr);
        sigaction(SIGUSR1, &user1Before_, nullptr);
        sigaction(SIGHUP, &hangUpBefore_, nullptr);
        if (handedOver_ >= 0) {
            close(handedOver_);
        }
        ScratchDirectoryTest::TearDown();
    }

    // On the calling thread and what it starts from now on, close_range
    // fails as on a kernel that has none (by this architecture's numbers).
    static bool WithoutCloseRange()
    {
        // Loads the system call number and compares it. On a match the jump skips nothing and the
        // call fails with ENOSYS; otherwise it skips one instruction and the call is allowed.
        sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
        // Without no_new_privs an unprivileged thread may not install a filter. The closing call
        // proves the filter works: its range starts and ends at the highest number, so it would
        // close nothing in use even if it got through.
        return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0 &&
               syscall(SYS_close_range, ~0U, ~0U, 0) == -1 && errno == ENOSYS;
    }

    static std::string AwaitFile(const std::string& path)
    {
        // Waits up to 10 seconds, 500 times 20 ms. Existence is all that is awaited, so the file
        // has to appear under this name with its content already whole.
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ReadFile(path);
    }
};

TEST_F(PosixStartTest, AProcessStartsWithOnlyTheStandardDescriptorsAndNoSignalIgnoredOrBlocked)
{
    // Of 0, 1 and 2, those this process has: the test runner may close any.
    std::string expected = "descriptors:";
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1) {
            expected += " " + std::to_string(descriptor);
        }
    }
    // Signal n is bit n-1 of these hexadecimal masks. On x86 and ARM, an inherited SIGHUP (1) and
    // SIGUSR1 (10) would show as ignored 0000000000000201, and SIGUSR2 (12) as blocked
    // 0000000000000800.
    expected += "\nblocked:\t0000000000000000\nignored:\t0000000000000000\n";

    struct Case {
        const char* name;
        bool withoutCloseRange;  // the descriptors are then found in /proc
    };
    for (const Case& c : {Case{"close_range", false}, Case{"without close_range", true}}) {
        SCOPED_TRACE(c.name);
        const std::string out = PathOf(c.name);
        // The path is quoted because it ends in the case's name, and "without close_range"
        // contains a space.
        const std::string line = TestProgram("test_child") + " \"" + out + "\" 0 --inherited";
        bool ready = true;
        StartResult started = StartResult::Failed;
        // A thread of its own, which the filter leaves with.
        std::thread starter([&] {
            ready = !c.withoutCloseRange || WithoutCloseRange();
            ProgramCandidates refused;
            StartedJob job;
            if (ready) {
                started = PlatformStartProcess(line.c_str(), Supervision::Unwatched, nullptr, &refused, &job);
            }
        });
        // The thread writes ready and started, so they may be read only after the join.
        starter.join();
        ASSERT_TRUE(ready);
        ASSERT_EQ(started, StartResult::Started);
        EXPECT_EQ(AwaitFile(out), expected);
    }
}

// The zone's watch, moved to a folder standing for /etc: only what changes
// the zone wakes the pause, in the order a run meets the changes. Each step
// acts, then asks whether the watch became readable, as the pause's poll does.
using posix::gZone;
using posix::WatchZoneAt;
using posix::ZoneFileChanged;

class PosixZoneWatchTest : public ScratchDirectoryTest {
protected:
    void TearDown() override
    {
        // The watch is global state, so it is moved off the scratch folder before that folder is
        // removed.
        WatchZoneAt("/etc/localtime");
        ScratchDirectoryTest::TearDown();
    }

    static bool Woken()
    {
        // The zero timeout makes poll answer at once. Being readable is not enough to count as
        // woken: ZoneFileChanged must also judge that the zone was touched, and it is asked only
        // when there is something to read.
        pollfd ready{gZone.descriptor, POLLIN, 0};
        return poll(&ready, 1, 0) == 1 && ZoneFileChanged();
    }

    void Link(const std::string& target, const std::string& name) const
    {
        ASSERT_EQ(symlink(PathOf(target).c_str(), PathOf(name).c_str()), 0);
    }
};

TEST_F(PosixZoneWatchTest, OnlyTheLinkAndTheFileItNamesWakeThePause)
{
    WriteFile(PathOf("utc"), "zone one");
    WriteFile(PathOf("east"), "zone two");
    Link("utc", "localtime");
    WatchZoneAt(PathOf("localtime").c_str());
    ASSERT_GE(gZone.descriptor, 0);
    ASSERT_GE(gZone.link, 0);
    ASSERT_FALSE(Woken());

    struct Step {
        const char* what;
        std::function<void()> act;
        bool wakes;
    };
    // The steps build on one another and cannot be reordered. The link names utc, then east from
    // the fourth step, then utc again from the eighth, so rewriting utc is expected to wake
    // nothing in the fifth step but to wake the pause in the ninth.
    const Step steps[] = {
        {"a file written beside the link", [&] { WriteFile(PathOf("passwd"), "root"); }, false},
        {"a file renamed beside the link",
         [&] {
             WriteFile(PathOf("group.new"), "root");
             std::filesystem::rename(PathOf("group.new"), PathOf("group"));
         },
         false},
        {"a file removed beside the link", [&] { std::filesystem::remove(PathOf("group")); }, false},
        {"the link replaced by rename",
         [&] {
             Link("east", "localtime.new");
             std::filesystem::rename(PathOf("localtime.new"), PathOf("localtime"));
         },
         true},
        {"the file the old link named, rewritten", [&] { WriteFile(PathOf("utc"), "zone one, anew"); }, false},
        {"the file the new link names, rewritten in place", [&] { WriteFile(PathOf("east"), "zone two, anew"); }, true},
        {"a file written beside the new link", [&] { WriteFile(PathOf("hosts"), "localhost"); }, false},
        {"the link removed and made anew",
         [&] {
             std::filesystem::remove(PathOf("localtime"));
             Link("utc", "localtime");
         },
         true},
        {"the file the link names again, rewritten", [&] { WriteFile(PathOf("utc"), "zone one, third"); }, true},
        {"the file the link named before, rewritten", [&] { WriteFile(PathOf("east"), "zone two, third"); }, false},
    };
    for (const Step& step : steps) {
        step.act();
        // WatchZoneAt is not called again between steps, so following the link to its new target
        // falls to ZoneFileChanged, reached through Woken. Skipping this call for a step would
        // change what the next one sees.
        EXPECT_EQ(Woken(), step.wakes) << step.what;
        EXPECT_GE(gZone.link, 0) << step.what;
    }
}

class PosixFilesTest : public ScratchDirectoryTest {};

TEST_F(PosixFilesTest, ATableThatIsNoRegularFileIsNeitherWaitedForNorReadAndSaysWhy)
{
    const std::string fifo = PathOf("VeskNT.tab");
    // Nobody opens the pipe for writing, so a plain blocking open for reading would never return
    // and the test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TrustVerdict verdict;
    EXPECT_EQ(OpenByPath(fifo, FileUse::Table, &verdict), kNoFile);
    EXPECT_EQ(verdict.trust, Trust::NotAFile);
    EXPECT_EQ(verdict.found, NotAFile::Pipe);
    EXPECT_EQ(verdict.error, static_cast<uint32_t>(EINVAL));
    EXPECT_EQ(OpenByPath(directory_.string() + "/", FileUse::Table, &verdict), kNoFile);
    EXPECT_EQ(OpenByPath(PathOf("missing.tab"), FileUse::Table, &verdict), kNoFile);
    EXPECT_EQ(verdict.trust, Trust::Unopened);
    EXPECT_TRUE(PlatformErrorMeansMissing(verdict.error));
}

TEST_F(PosixFilesTest, OnlyRootAndTheRunningAccountMayOwnOrWriteATableOrItsFolder)
{
    struct Case {
        const char* name;
        mode_t file;
        mode_t folder;
        bool nobodyOwnsIt;  // the file belongs to another account (root alone can make it so)
        Trust trust;
        TrustPlace place;
        // Compared as a prefix, so "gid" matches whatever group number follows. Like place, it is
        // looked at only when the expected trust is Untrusted.
        const char* identity;
    };
    const Case cases[] = {
        {"owned and written by this account alone", 0644, 0755, false, Trust::Trusted, TrustPlace::Itself, ""},
        {"its group may write it", 0664, 0755, false, Trust::Untrusted, TrustPlace::Itself, "gid"},
        {"anyone may write it", 0646, 0755, false, Trust::Untrusted, TrustPlace::Itself, "others"},
        {"its folder's group may add and delete files", 0644, 0775, false, Trust::Untrusted, TrustPlace::ItsFolder,
         "gid"},
        {"anyone may add files, sticky or not", 0644, 01777, false, Trust::Untrusted, TrustPlace::ItsFolder, "others"},
        {"another account owns it", 0644, 0755, true, Trust::Untrusted, TrustPlace::Itself, "uid 65534"},
    };
    const std::string folder = PathOf("folder");
    const std::string table = folder + "/VeskNT.tab";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.nobodyOwnsIt && geteuid() != 0) {
            continue;  // only root can give a file away
        }
        std::filesystem::create_directories(folder);
        WriteFile(table, "* * * * job\n");
        // Modes are set by chmod after creation because the umask may take bits away from a newly
        // made file or folder; 0664 could otherwise end up as 0644.
        ASSERT_EQ(chmod(table.c_str(), c.file), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folder), 0);
        if (c.nobodyOwnsIt) {
            ASSERT_EQ(chown(table.c_str(), 65534, static_cast<gid_t>(-1)), 0);
        }
        TrustVerdict verdict;
        FileHandle file = OpenByPath(table, FileUse::Table, &verdict);
        // The file is opened even when the verdict is Untrusted: the verdict reports on the table
        // and does not withhold the handle.
        EXPECT_NE(file, kNoFile);
        if (file != kNoFile) {
            PlatformCloseFile(file);
        }
        EXPECT_EQ(verdict.trust, c.trust);
        if (c.trust == Trust::Untrusted) {
            EXPECT_EQ(verdict.place, c.place);
            EXPECT_EQ(std::string(verdict.identity).rfind(c.identity, 0), 0u) << verdict.identity;
            EXPECT_NE(verdict.account[0], '\0');
        }
        // Removing the folder keeps one case's owner and modes from carrying over into the next.
        std::filesystem::remove_all(folder);
    }
}

TEST_F(PosixFilesTest, ATableReplacedWhileItIsReadKeepsTheContentOfItsOpen)
{
    const std::string table = PathOf("VeskNT.tab");
    WriteFile(table, "* * * * old\n");
    WriteFile(PathOf("new.tab"), "* * * * new\n");
    FileHandle file = OpenByPath(table, FileUse::Table);
    ASSERT_NE(file, kNoFile);
    // Rename gives the name to another file, while the open handle still refers to the old one.
    // The handle therefore reads "old" and a fresh read by path finds "new".
    ASSERT_EQ(std::rename(PathOf("new.tab").c_str(), table.c_str()), 0);
    char buffer[64];
    size_t length = 0;
    ASSERT_TRUE(PlatformReadFile(file, buffer, sizeof buffer, &length));
    PlatformCloseFile(file);
    EXPECT_EQ(std::string(buffer, length), "* * * * old\n");
    EXPECT_EQ(ReadFile(table), "* * * * new\n");
}

}  // namespace

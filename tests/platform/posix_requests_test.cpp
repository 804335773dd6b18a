// Requests to the running scheduler natively, over real sockets: the socket
// is made owner-only in the folder held, however deep it lies, a socket that
// a killed run left goes and nothing else under its name ever does, a
// request and its answers go whole both ways, the pause until the minute
// wakes for a connection, and the rules of who may ask and whom a command
// believes hold as tables.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "scratch_directory.h"

namespace {

TEST(PosixRequestRulesTest, RootAndTheSchedulersAccountMayAskAndNoOneElse)
{
    struct Case {
        uid_t caller;
        uid_t scheduler;
        bool mayAsk;
    };
    // Root may ask a scheduler of another account (0 of 990), and an account its own (990 of 990).
    // The last row shows that a scheduler run by root is not open to all: 1000 is refused there
    // too.
    const Case cases[] = {{0, 0, true}, {0, 990, true}, {990, 990, true}, {1000, 990, false}, {1000, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.caller) + " of " + std::to_string(c.scheduler));
        EXPECT_EQ(posix::CallerMayAsk(c.caller, c.scheduler), c.mayAsk);
    }
}

TEST(PosixRequestRulesTest, ACommandBelievesASocketAndAServerOfRootItselfOrTheFoldersOwner)
{
    struct Case {
        const char* name;
        // Filled in the rows as whether a socket lies there, the owner of its file and the account
        // that serves it; the last two may differ.
        posix::SocketServer server;
        uid_t caller;
        uid_t folderOwner;
        bool believed;
    };
    // Both accounts of the server have to pass, so {0, 1001} and {1001, 0} fail although one half
    // is root's. The second row passes by the folder's owner alone, since 990 is neither root nor
    // the caller there. Asked by 1000 in root's folder, the same server is not believed.
    const Case cases[] = {
        {"root's scheduler, asked by root", {true, 0, 0}, 0, 0, true},
        {"the service's account's scheduler, asked by root", {true, 990, 990}, 0, 990, true},
        {"its own scheduler, asked by the account", {true, 990, 990}, 990, 990, true},
        {"root's scheduler in the account's folder, asked by the account", {true, 0, 0}, 990, 990, true},
        {"a socket planted by another account", {true, 1001, 1001}, 0, 0, false},
        {"root's socket file, served by another account", {true, 0, 1001}, 0, 0, false},
        {"another account's socket file, served by root", {true, 1001, 0}, 0, 0, false},
        {"another account's scheduler, asked by a third", {true, 990, 990}, 1000, 0, false},
        {"a link or a file in the socket's place", {false, 0, 0}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(posix::ServerIsScheduler(c.server, c.caller, c.folderOwner), c.believed);
    }
}

class PosixRequestsTest : public ScratchDirectoryTest {
protected:
    // Held for the whole test and closed by TearDown; kNoFolder means that nothing is held. A test
    // that closes it itself has to set it back, or it would be closed twice.
    FolderHandle folder_ = kNoFolder;

    void TearDown() override
    {
        // GoogleTest runs this after a failed ASSERT too, so a test that returns early does not
        // leave its socket to the next. It also comes when the listen failed or the test has
        // already stopped.
        PlatformStopListening();
        if (folder_ != kNoFolder) {
            PlatformCloseFolder(folder_);
        }
        ScratchDirectoryTest::TearDown();
    }

    // Puts the handle in folder_ without closing one held before, so a test that holds several
    // folders has to close each before the next.
    FolderHandle Hold(const std::string& path)
    {
        NotAFile found;
        folder_ = PlatformOpenFolder(path.c_str(), &found);
        return folder_;
    }

    // A socket bound at `path` and closed without its name removed, as a
    // killed run leaves it; bound through its folder's descriptor, as a
    // scratch path may be longer than an address.
    static void LeaveSocket(const std::string& path)
    {
        std::filesystem::path file = path;
        int folder = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0) << path;
        int left = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The kernel resolves the descriptor's entry to the folder itself, so the address is short
        // whatever the path: with descriptor 7 it is /proc/self/fd/7/ and the file's name.
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder,
                      file.filename().c_str());
        // The bind makes the file. No listen follows, so a later connect finds a socket with
        // nobody behind it. EXPECT lets a failure still reach the two closes.
        EXPECT_EQ(bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
        close(left);
        close(folder);
    }
};

TEST_F(PosixRequestsTest, ARequestAndItsAnswersGoWholeBetweenACommandAndTheSchedulerOfTheFolder)
{
    ASSERT_NE(Hold(directory_.string()), kNoFolder);
    LeaveSocket(PathOf(kRequestSocketName));
    // A second name keeps the left socket's inode from being handed out again.
    ASSERT_EQ(link(PathOf(kRequestSocketName).c_str(), PathOf("left").c_str()), 0);
    struct stat left;
    ASSERT_EQ(lstat(PathOf(kRequestSocketName).c_str(), &left), 0);

    ASSERT_TRUE(PlatformListenForRequests(folder_));
    struct stat made;
    ASSERT_EQ(lstat(PathOf(kRequestSocketName).c_str(), &made), 0);
    EXPECT_TRUE(S_ISSOCK(made.st_mode));
    EXPECT_EQ(made.st_mode & 07777, 0600u);  // owner alone, from its making on
    EXPECT_NE(made.st_ino, left.st_ino);     // the one left was removed

    RequestServer server;
    ConnectResult result;
    RequestConnection connection = PlatformConnectToScheduler(folder_, &server, &result);
    ASSERT_EQ(result, ConnectResult::Connected);
    EXPECT_EQ(server.pid, static_cast<uint32_t>(getpid()));
    // The length is given because the text holds a zero byte: 32 characters with it, while a plain
    // C string would end after 30. The comparison after the take shows that nothing stops at the
    // zero.
    const std::string asked(std::string("VeskNT run line 1 nowait 3 3\na\0b", 32));
    ASSERT_TRUE(PlatformSendRequest(connection, asked.data(), asked.size()));

    Request request;
    ASSERT_TRUE(PlatformTakeRequest(&request));
    EXPECT_EQ(std::string(request.message, request.length), asked);
    EXPECT_TRUE(request.caller.mayAsk);
    EXPECT_TRUE(request.caller.hasUid);
    EXPECT_EQ(request.caller.uid, static_cast<uint32_t>(geteuid()));
    EXPECT_EQ(request.caller.pid, static_cast<uint32_t>(getpid()));
    EXPECT_FALSE(PlatformTakeRequest(&request));  // one request a connection

    ASSERT_TRUE(PlatformAnswerRequest(request.id, "first", 5));
    ASSERT_TRUE(PlatformAnswerRequest(request.id, "second", 6));
    // Ended before the answers are read: what was sent still arrives, and then the third receive
    // returns false. Were the request left open, that receive would wait for an answer this same
    // thread could not give.
    PlatformEndRequest(request.id);
    char answer[kRequestMessageSize];
    size_t length = 0;
    ASSERT_TRUE(PlatformReceiveAnswer(connection, answer, sizeof answer, &length));
    EXPECT_EQ(std::string(answer, length), "first");
    ASSERT_TRUE(PlatformReceiveAnswer(connection, answer, sizeof answer, &length));
    EXPECT_EQ(std::string(answer, length), "second");
    EXPECT_FALSE(PlatformReceiveAnswer(connection, answer, sizeof answer, &length));
    PlatformCloseConnection(connection);

    PlatformStopListening();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(PathOf(kRequestSocketName))));
    connection = PlatformConnectToScheduler(folder_, &server, &result);
    EXPECT_EQ(result, ConnectResult::NoScheduler);
    EXPECT_EQ(connection, kNoConnection);
}

TEST_F(PosixRequestsTest, TheSocketIsReachedThroughTheFolderHoweverDeepItLies)
{
    std::filesystem::path deep = directory_;
    // Each turn adds a slash and 23 characters, 288 in all, where sun_path holds 108 on Linux. The
    // ASSERT below keeps the test from passing on a path that would have fitted.
    for (int i = 0; i < 12; ++i) {
        deep /= "a-folder-name-of-twenty";
    }
    std::filesystem::create_directories(deep);
    ASSERT_GT(deep.string().size(), sizeof(sockaddr_un::sun_path));
    ASSERT_NE(Hold(deep.string()), kNoFolder);
    ASSERT_TRUE(PlatformListenForRequests(folder_));
    EXPECT_TRUE(std::filesystem::is_socket(deep / kRequestSocketName));
    RequestServer server;
    ConnectResult result;
    RequestConnection connection = PlatformConnectToScheduler(folder_, &server, &result);
    EXPECT_EQ(result, ConnectResult::Connected);
    PlatformCloseConnection(connection);
}

TEST_F(PosixRequestsTest, AnythingButASocketUnderItsNameIsLeftAsItIsAndSaysWhatItIs)
{
    struct Case {
        const char* name;
        void (*make)(const std::string& path, const std::string& outside);
        int error;
    };
    const Case cases[] = {
        {"a file", [](const std::string& path, const std::string&) { WriteFile(path, "mine"); }, EEXIST},
        {"a folder", [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); },
         EISDIR},
        {"a link to a socket elsewhere",
         [](const std::string& path, const std::string& outside) {
             // The link leads to a real socket, so a check that followed it would take it for one
             // to remove or connect to.
             LeaveSocket(outside);
             std::filesystem::create_symlink(outside, path);
         },
         ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path folder = directory_ / c.name;
        std::filesystem::create_directory(folder);
        std::string path = (folder / kRequestSocketName).string();
        std::string outside = PathOf(std::string(c.name) + ".outside");
        c.make(path, outside);
        ASSERT_NE(Hold(folder.string()), kNoFolder);
        // Cleared so that an error from the preparation cannot pass for the listen's own, which is
        // read straight after it.
        errno = 0;
        EXPECT_FALSE(PlatformListenForRequests(folder_));
        EXPECT_EQ(static_cast<int>(PlatformLastError()), c.error);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));  // still there
        RequestServer server;
        ConnectResult result;
        PlatformConnectToScheduler(folder_, &server, &result);
        EXPECT_EQ(result, ConnectResult::NotTheScheduler);  // nothing connects to what is no socket
        // Closed and reset here, as the next turn's Hold overwrites the handle and TearDown would
        // close the last one again.
        PlatformCloseFolder(folder_);
        folder_ = kNoFolder;
    }
    EXPECT_EQ(ReadFile((directory_ / "a file" / kRequestSocketName).string()), "mine");
    EXPECT_TRUE(std::filesystem::is_socket(PathOf("a link to a socket elsewhere.outside")));
}

TEST_F(PosixRequestsTest, ASocketRemovedUnderARunningSchedulerIsMadeAnewAndAStopLeavesAnotherFileAlone)
{
    ASSERT_NE(Hold(directory_.string()), kNoFolder);
    ASSERT_TRUE(PlatformListenForRequests(folder_));
    EXPECT_TRUE(PlatformKeepListening(folder_));  // as it was: nothing done
    std::filesystem::remove(PathOf(kRequestSocketName));
    ASSERT_TRUE(PlatformKeepListening(folder_));
    EXPECT_TRUE(std::filesystem::is_socket(PathOf(kRequestSocketName)));
    RequestServer server;
    ConnectResult result;
    RequestConnection connection = PlatformConnectToScheduler(folder_, &server, &result);
    EXPECT_EQ(result, ConnectResult::Connected);
    PlatformCloseConnection(connection);

    // Another file put under its name is another's: the stop leaves it.
    std::filesystem::remove(PathOf(kRequestSocketName));
    WriteFile(PathOf(kRequestSocketName), "another");
    // The stop removes its own socket's name in the first test, so here it has to tell that what
    // now lies there is not its own.
    PlatformStopListening();
    EXPECT_EQ(ReadFile(PathOf(kRequestSocketName)), "another");
}

TEST_F(PosixRequestsTest, ASocketThatNoOneListensOnMeansThatNoSchedulerRuns)
{
    ASSERT_NE(Hold(directory_.string()), kNoFolder);
    RequestServer server;
    ConnectResult result;
    // No file of the name and a file without a listener give the same result, so a socket that a
    // killed run left is not taken for a running scheduler.
    PlatformConnectToScheduler(folder_, &server, &result);
    EXPECT_EQ(result, ConnectResult::NoScheduler);
    LeaveSocket(PathOf(kRequestSocketName));
    PlatformConnectToScheduler(folder_, &server, &result);
    EXPECT_EQ(result, ConnectResult::NoScheduler);
}

TEST_F(PosixRequestsTest, AConnectionEndsThePauseUntilTheMinuteAndItsRequestIsThen)
{
    ASSERT_NE(Hold(directory_.string()), kNoFolder);
    ASSERT_TRUE(PlatformListenForRequests(folder_));
    FolderHandle folder = folder_;
    std::thread caller([folder] {
        // Gives the pause time to begin first. If the loop below waits for a new minute, the
        // connection is made before the pause and has to end it all the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        RequestServer server;
        ConnectResult result;
        RequestConnection connection = PlatformConnectToScheduler(folder, &server, &result);
        PlatformSendRequest(connection, "asked", 5);
        char answer[64];
        size_t length = 0;
        PlatformReceiveAnswer(connection, answer, sizeof answer, &length);
        PlatformCloseConnection(connection);
    });
    // Far enough from the next minute that only the connection can end the
    // pause before it.
    ClockReading now;
    PlatformReadClock(&now);
    // Leaves the pause at least five seconds: a reading at second 54 goes on, one at 55 waits for
    // the next minute.
    while (now.local.tm_sec >= 55) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        PlatformReadClock(&now);
    }
    // The connection ends one pause, its request (which may come a moment
    // later) the next.
    Request request;
    bool taken = false;
    // If the first pause ends on the connection alone, nothing can be taken yet and the second
    // waits for the request; if both have come, one turn is enough.
    for (int pauses = 0; pauses < 2 && !taken; ++pauses) {
        PlatformPauseUntilNextMinute(now, kPauseWithoutLimit);
        taken = PlatformTakeRequest(&request);
    }
    ClockReading after;
    PlatformReadClock(&after);
    // The same minute shows that the connection ended the pause, not the clock.
    EXPECT_EQ(after.local.tm_min, now.local.tm_min);
    EXPECT_TRUE(taken);
    // No ASSERT here: returning while the thread is still joinable would end the whole program
    // through std::terminate.
    if (!taken) {
        PlatformStopListening();  // the caller's wait for an answer ends
        caller.join();
        return;
    }
    EXPECT_EQ(std::string(request.message, request.length), "asked");
    PlatformAnswerRequest(request.id, "done", 4);
    PlatformEndRequest(request.id);
    caller.join();
}

}  // namespace

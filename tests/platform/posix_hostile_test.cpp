// What a second account can put where the scheduler, as root, looks for
// its files, and what the platform makes of it: links, fifos, terminals and
// folders in place of each file; links to the table and the settings, which
// configuration management makes, followed only through links and folders
// of the accounts the rule trusts; every folder up to the root; a folder
// swapped from its parent; the log's mode; the lock that stays true. Each
// layout is set up by a real second account (the system user `vesk-other`
// that tools/setup makes, else `nobody`) in a process of its own. Root alone
// can do that: the tests skip elsewhere.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "open_by_path.h"
#include "platform/platform.h"
#include "scratch_directory.h"
#include "test_programs.h"

namespace {

struct Account {
    uid_t uid;
    gid_t gid;
};

// The second account: vesk-other where tools/setup made it, else nobody.
bool SecondAccount(Account* account)
{
    for (const char* name : {"vesk-other", "nobody"}) {
        if (passwd* entry = getpwnam(name)) {
            *account = {entry->pw_uid, entry->pw_gid};
            return true;
        }
    }
    return false;
}

// Its helpers are public, for the layouts of the tables.
class HostileTest : public ScratchDirectoryTest {
public:
    using ScratchDirectoryTest::PathOf;
    Account other_{};

protected:
    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        if (geteuid() != 0 || !SecondAccount(&other_)) {
            GTEST_SKIP() << "only root can act as a second account";
        }
        // Reachable by the second account, changeable by root alone.
        chmod(directory_.string().c_str(), 0755);
    }

public:
    // Runs `act` as the second account, in a process of its own; true when
    // every step of it worked.
    bool AsOther(const std::function<bool()>& act) const
    {
        pid_t child = fork();
        if (child == 0) {
            bool done = setgroups(0, nullptr) == 0 && setgid(other_.gid) == 0 && setuid(other_.uid) == 0 && act();
            _exit(done ? 0 : 1);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A folder of the scratch directory with that mode, owned by root.
    std::string Folder(const std::string& name, mode_t mode) const
    {
        std::string path = PathOf(name);
        std::filesystem::create_directories(path);
        chmod(path.c_str(), mode);
        return path;
    }

    std::string OtherUid() const { return "uid " + std::to_string(other_.uid); }
};

// A table and the file it leads to, as a second account could lay them out.
struct LinkCase {
    const char* name;
    std::function<void(HostileTest&, const std::string& table)> layout;
    Trust trust;
    TrustPlace place;
    NotAFile found;
    const char* where;  // the link or folder named, relative to the scratch directory; "" for none
    bool byOther;       // the account named is the second one
};

TEST_F(HostileTest, ATableByLinkIsFollowedOnlyThroughLinksAndFoldersOfTrustedAccounts)
{
    const std::vector<LinkCase> cases = {
        {"root's link to root's file in root's folder",
         [](HostileTest& t, const std::string& table) {
             std::string config = t.Folder("config", 0755);
             WriteFile(config + "/real.tab", "* * * * job\n");
             symlink((config + "/real.tab").c_str(), table.c_str());
         },
         Trust::Trusted, TrustPlace::Itself, NotAFile::None, "", false},
        {"a relative link to a file beside it, and a link to that link",
         [](HostileTest& t, const std::string& table) {
             WriteFile(t.PathOf("program/real.tab"), "* * * * job\n");
             symlink("real.tab", t.PathOf("program/step.tab").c_str());
             symlink("./step.tab", table.c_str());
         },
         Trust::Trusted, TrustPlace::Itself, NotAFile::None, "", false},
        {"a link up and down again, through a sticky folder of others' files",
         [](HostileTest& t, const std::string& table) {
             t.Folder("shared", 01777);
             std::string config = t.Folder("shared/config", 0755);
             WriteFile(config + "/real.tab", "* * * * job\n");
             symlink("../shared/config/real.tab", table.c_str());
         },
         Trust::Trusted, TrustPlace::Itself, NotAFile::None, "", false},
        {"the link belongs to the second account",
         [](HostileTest& t, const std::string& table) {
             std::string config = t.Folder("config", 0755);
             WriteFile(config + "/real.tab", "* * * * job\n");
             symlink((config + "/real.tab").c_str(), table.c_str());
             lchown(table.c_str(), t.other_.uid, t.other_.gid);
         },
         Trust::Untrusted, TrustPlace::Link, NotAFile::None, "program/VeskNT.tab", true},
        {"it leads to the second account's file",
         [](HostileTest& t, const std::string& table) {
             std::string config = t.Folder("config", 01777);
             t.AsOther([&] {
                 int file = open((config + "/real.tab").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                 return file >= 0 && write(file, "* * * * job\n", 12) == 12 && close(file) == 0;
             });
             symlink((config + "/real.tab").c_str(), table.c_str());
         },
         Trust::Untrusted, TrustPlace::Itself, NotAFile::None, "", true},
        {"it leads to root's file in a folder the second account may write",
         [](HostileTest& t, const std::string& table) {
             std::string config = t.Folder("config", 0777);
             WriteFile(config + "/real.tab", "* * * * job\n");
             symlink((config + "/real.tab").c_str(), table.c_str());
         },
         Trust::Untrusted, TrustPlace::OtherFolder, NotAFile::None, "config", false},
        {"it leads into a folder the second account may rename from its parent",
         [](HostileTest& t, const std::string& table) {
             t.Folder("open", 0777);
             std::string config = t.Folder("open/config", 0755);
             WriteFile(config + "/real.tab", "* * * * job\n");
             symlink((config + "/real.tab").c_str(), table.c_str());
         },
         Trust::Untrusted, TrustPlace::OtherFolder, NotAFile::None, "open", false},
        {"it leads through a link of the second account's",
         [](HostileTest& t, const std::string& table) {
             std::string config = t.Folder("config", 0755);
             WriteFile(config + "/real.tab", "* * * * job\n");
             std::string shared = t.Folder("shared", 01777);
             t.AsOther([&] { return symlink((config + "/real.tab").c_str(), (shared + "/step.tab").c_str()) == 0; });
             symlink((shared + "/step.tab").c_str(), table.c_str());
         },
         Trust::Untrusted, TrustPlace::Link, NotAFile::None, "shared/step.tab", true},
        {"it leads to a fifo, never opened",
         [](HostileTest& t, const std::string& table) {
             mkfifo(t.PathOf("program/fifo").c_str(), 0600);
             symlink("fifo", table.c_str());
         },
         Trust::NotAFile, TrustPlace::Itself, NotAFile::Pipe, "", false},
        {"it leads to a terminal, never opened",
         [](HostileTest&, const std::string& table) { symlink("/dev/tty", table.c_str()); }, Trust::NotAFile,
         TrustPlace::Itself, NotAFile::Device, "", false},
        {"it leads to a folder",
         [](HostileTest& t, const std::string& table) { symlink(t.Folder("config", 0755).c_str(), table.c_str()); },
         Trust::NotAFile, TrustPlace::Itself, NotAFile::Folder, "", false},
        {"it leads nowhere",
         [](HostileTest& t, const std::string& table) { symlink(t.PathOf("nothing.tab").c_str(), table.c_str()); },
         Trust::Unopened, TrustPlace::Itself, NotAFile::None, "", false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        chmod(directory_.string().c_str(), 0755);
        const std::string table = Folder("program", 0755) + "/VeskNT.tab";
        c.layout(*this, table);
        for (FileUse use : {FileUse::Table, FileUse::Settings}) {
            TrustVerdict verdict;
            FileHandle file = OpenByPath(table, use, &verdict);
            EXPECT_EQ(verdict.trust, c.trust) << verdict.account << " " << verdict.where;
            EXPECT_EQ(verdict.found, c.found);
            if (c.trust == Trust::Untrusted) {
                EXPECT_EQ(verdict.place, c.place);
                EXPECT_EQ(std::string(verdict.where), c.where[0] == '\0' ? "" : PathOf(c.where));
                if (c.byOther) {
                    EXPECT_EQ(std::string(verdict.identity), OtherUid());
                }
            }
            if (c.trust == Trust::Unopened) {
                EXPECT_TRUE(PlatformErrorMeansMissing(verdict.error)) << verdict.error;
            }
            // What is opened is the file the link leads to, and only a file.
            EXPECT_EQ(file != kNoFile, c.trust == Trust::Trusted || c.trust == Trust::Untrusted);
            if (file != kNoFile) {
                char buffer[64];
                size_t length = 0;
                EXPECT_TRUE(PlatformReadFile(file, buffer, sizeof buffer, &length));
                EXPECT_EQ(std::string(buffer, length), "* * * * job\n");
                PlatformCloseFile(file);
            }
        }
    }
}

// Planted by the second account in a folder it may write, each in place of
// each file: nothing is opened that could block, become the controlling
// terminal or lead elsewhere, and nothing of it is changed.
TEST_F(HostileTest, NoFileIsALinkAFifoAFolderOrATerminalPlantedInItsPlace)
{
    struct Plant {
        const char* name;
        NotAFile found;         // as the log, its renamed copy and the lock see it
        NotAFile foundAsTable;  // as the table and the settings see it, which follow a link
        std::function<bool(const std::string& path, const std::string& outside)> plant;
    };
    const std::string outside = PathOf("outside");
    WriteFile(outside, "root's own\n");
    chmod(outside.c_str(), 0644);
    const std::vector<Plant> plants = {
        {"a link to root's file outside the folder", NotAFile::Link, NotAFile::None,
         [](const std::string& path, const std::string& target) { return symlink(target.c_str(), path.c_str()) == 0; }},
        {"a link to a terminal", NotAFile::Link, NotAFile::Device,
         [](const std::string& path, const std::string&) { return symlink("/dev/tty", path.c_str()) == 0; }},
        {"a fifo", NotAFile::Pipe, NotAFile::Pipe,
         [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0666) == 0; }},
        {"a folder", NotAFile::Folder, NotAFile::Folder,
         [](const std::string& path, const std::string&) { return mkdir(path.c_str(), 0777) == 0; }},
    };
    const struct {
        const char* name;
        FileUse use;
    } files[] = {{"VeskNT.tab", FileUse::Table}, {"VeskNT.ini", FileUse::Settings},
                 {"VeskNT.log", FileUse::Log},   {"VeskNT.log.1", FileUse::RotatedLog},
                 {"VeskNT.lock", FileUse::Lock}, {"VeskNT.new", FileUse::NewFile}};
    const std::string folder = Folder("program", 01777);
    for (const Plant& p : plants) {
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(p.name) + " as " + f.name);
            const std::string path = folder + "/" + f.name;
            ASSERT_TRUE(AsOther([&] { return p.plant(path, outside); }));
            struct stat before;
            ASSERT_EQ(lstat(path.c_str(), &before), 0);
            TrustVerdict verdict;
            FileHandle file = OpenByPath(path, f.use, &verdict);
            bool followed = f.use == FileUse::Table || f.use == FileUse::Settings;
            if (f.use == FileUse::NewFile) {
                EXPECT_EQ(verdict.trust, Trust::Unopened);  // never made where anything is
            } else if (followed && p.foundAsTable == NotAFile::None) {
                // Followed to root's file, the link itself is the second account's.
                EXPECT_EQ(verdict.trust, Trust::Untrusted);
                EXPECT_EQ(verdict.place, TrustPlace::Link);
            } else {
                EXPECT_EQ(verdict.trust, Trust::NotAFile);
                EXPECT_EQ(verdict.found, followed ? p.foundAsTable : p.found);
            }
            if (file != kNoFile) {
                PlatformCloseFile(file);
            }
            struct stat after;
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, other_.uid);
            EXPECT_EQ(ReadFile(outside), "root's own\n");
            std::filesystem::remove_all(path);
        }
    }
}

// The output folder as the second account could lay it out in a folder it
// may write (sticky, as /tmp): its own folder, a link in the folder's place
// to a folder of root's, or to where one would be made. Each is refused, and
// nothing is made where it leads.
TEST_F(HostileTest, AnOutputFolderOfAnotherAccountOrItsLinkIsRefusedAndNothingIsMadeWhereItLeads)
{
    struct Plant {
        const char* name;
        std::function<bool(const std::string& folder, const std::string& outside)> plant;
        Trust trust;
        NotAFile found;
    };
    const std::vector<Plant> plants = {
        {"its own folder",
         [](const std::string& folder, const std::string&) { return mkdir(folder.c_str(), 0700) == 0; },
         Trust::Untrusted, NotAFile::None},
        {"its link to a folder of root's",
         [](const std::string& folder, const std::string& outside) {
             return symlink(outside.c_str(), folder.c_str()) == 0;
         },
         Trust::NotAFile, NotAFile::Link},
        {"its link to where a folder would be made",
         [](const std::string& folder, const std::string& outside) {
             return symlink((outside + "/made").c_str(), folder.c_str()) == 0;
         },
         Trust::NotAFile, NotAFile::Link},
    };
    const std::string shared = Folder("shared", 01777);
    const std::string outside = Folder("outside", 0755);
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.name);
        const std::string folder = shared + "/out";
        ASSERT_TRUE(AsOther([&] { return p.plant(folder, outside); }));
        TrustVerdict verdict;
        EXPECT_FALSE(PlatformPrepareOutputFolder(folder.c_str(), &verdict));
        EXPECT_EQ(verdict.trust, p.trust);
        EXPECT_EQ(verdict.found, p.found);
        if (p.trust == Trust::Untrusted) {
            EXPECT_EQ(verdict.identity, OtherUid());
        }
        EXPECT_TRUE(std::filesystem::is_empty(outside));
        std::filesystem::remove_all(folder);
    }
    // A folder that every account may write is refused as well.
    const std::string open = Folder("open", 0777);
    TrustVerdict verdict;
    EXPECT_FALSE(PlatformPrepareOutputFolder(open.c_str(), &verdict));
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_STREQ(verdict.identity, "others");
}

// In the scheduler's own folder, a link named as the scheduler names its
// files (to a file of root's outside) and a file of the second account's by
// such a name: neither is written, counted among the files kept, nor
// removed, while the runs' own files go past the one kept.
TEST_F(HostileTest, OnlyTheSchedulersOwnPlainFilesInTheOutputFolderAreRemoved)
{
    const std::string folder = Folder("out", 0700);
    const std::string outside = PathOf("outside.txt");
    WriteFile(outside, "root's own\n");
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/20261223-1805-line1.txt").c_str()), 0);
    const std::string others = folder + "/20261223-1805-line2.txt";
    WriteFile(others, "the other account's\n");
    ASSERT_EQ(chown(others.c_str(), other_.uid, other_.gid), 0);
    TrustVerdict verdict;
    ASSERT_TRUE(PlatformPrepareOutputFolder(folder.c_str(), &verdict));
    for (const char* name : {"20261223-1805-line1.txt", "20261223-1805-line3.txt", "20261223-1805-line4.txt"}) {
        OutputCapture capture{};
        std::snprintf(capture.path, sizeof capture.path, "%s/%s", folder.c_str(), name);
        capture.maxBytes = 1024;
        capture.keep = 1;
        ProgramCandidates refused;
        StartedJob job{};
        std::string line = TestProgram("job_child") + " print run . 0";
        ASSERT_EQ(PlatformStartProcess(line.c_str(), Supervision::Watch, &capture, &refused, &job),
                  StartResult::Started);
        JobOutcome outcome{};
        for (int i = 0; i < 3000 && !PlatformTakeJobOutcome(&outcome); ++i) {
            PlatformPause(10);
        }
        EXPECT_EQ(outcome.id, job.id);
    }
    std::vector<std::string> names;
    for (int i = 0; i < 250; ++i) {
        names.clear();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        if (names.size() == 3) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"20261223-1805-line1.txt", "20261223-1805-line2.txt",
                                               "20261223-1805-line4.txt"}));
    EXPECT_EQ(ReadFile(outside), "root's own\n");
    EXPECT_EQ(ReadFile(others), "the other account's\n");
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/20261223-1805-line1.txt"));
}

TEST_F(HostileTest, TheLogIsTheSchedulersOwnPlainFileMade0640WithTheFoldersGroupAndNarrowedWhenOpened)
{
    const std::string folder = Folder("program", 0755);
    ASSERT_EQ(chown(folder.c_str(), 0, other_.gid), 0);
    mode_t mask = umask(022);
    const std::string log = folder + "/VeskNT.log";
    TrustVerdict verdict;
    FileHandle file = OpenByPath(log, FileUse::Log, &verdict);
    umask(mask);
    ASSERT_NE(file, kNoFile);
    PlatformWriteFile(file, "line\r\n", 6);
    PlatformCloseFile(file);
    struct stat status;
    ASSERT_EQ(stat(log.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_gid, other_.gid) << "the folder's group, so that who it trusts may read it";

    // One that every account may read, made so by an older version or by
    // hand, is narrowed when it is opened; a renamed one when it is looked at.
    ASSERT_EQ(chmod(log.c_str(), 0666), 0);
    file = OpenByPath(log, FileUse::Log, &verdict);
    ASSERT_NE(file, kNoFile);
    PlatformCloseFile(file);
    ASSERT_EQ(stat(log.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    const std::string renamed = folder + "/VeskNT.log.1";
    WriteFile(renamed, "older\r\n");
    ASSERT_EQ(chmod(renamed.c_str(), 0644), 0);
    file = OpenByPath(renamed, FileUse::RotatedLog, &verdict);
    ASSERT_NE(file, kNoFile);
    PlatformCloseFile(file);
    ASSERT_EQ(stat(renamed.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(log), "line\r\n");

    // The group of a folder that another account owns is not given.
    const std::string theirs = Folder("theirs", 0755);
    ASSERT_EQ(chown(theirs.c_str(), other_.uid, other_.gid), 0);
    file = OpenByPath(theirs + "/VeskNT.log", FileUse::Log, &verdict);
    ASSERT_NE(file, kNoFile);
    PlatformCloseFile(file);
    ASSERT_EQ(stat((theirs + "/VeskNT.log").c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, 0u);
}

TEST_F(HostileTest, ALogOfAnotherAccountOrWithAnotherNameIsNeverWritten)
{
    const std::string folder = Folder("program", 01777);
    const std::string log = folder + "/VeskNT.log";
    ASSERT_TRUE(AsOther([&] {
        int file = open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return file >= 0 && fchmod(file, 0666) == 0 && close(file) == 0;
    }));
    TrustVerdict verdict;
    EXPECT_EQ(OpenByPath(log, FileUse::Log, &verdict), kNoFile);
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_EQ(std::string(verdict.identity), OtherUid());
    EXPECT_EQ(ReadFile(log), "");
    struct stat status;
    ASSERT_EQ(stat(log.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u) << "another's file is not narrowed either";
    std::filesystem::remove(log);

    // A second name of root's file elsewhere.
    const std::string outside = PathOf("outside");
    WriteFile(outside, "root's own\n");
    ASSERT_EQ(link(outside.c_str(), log.c_str()), 0);
    EXPECT_EQ(OpenByPath(log, FileUse::Log, &verdict), kNoFile);
    EXPECT_EQ(verdict.trust, Trust::NotAFile);
    EXPECT_EQ(verdict.found, NotAFile::Link);
    EXPECT_EQ(ReadFile(outside), "root's own\n");
}

TEST_F(HostileTest, EveryFolderUpToTheRootCounts)
{
    struct FolderCase {
        const char* name;
        mode_t above;        // the folder that holds the program folder
        bool aboveIsOthers;  // ... belongs to the second account
        mode_t program;
        bool programIsOthers;
        Trust trust;
        TrustPlace place;
        const char* where;  // relative to the scratch directory
    };
    const FolderCase cases[] = {
        {"root's folders, written by root alone", 0755, false, 0755, false, Trust::Trusted, TrustPlace::Itself, ""},
        {"a sticky folder above root's folder", 01777, false, 0755, false, Trust::Trusted, TrustPlace::Itself, ""},
        {"a folder above that anyone may write", 0777, false, 0755, false, Trust::Untrusted, TrustPlace::OtherFolder,
         "above"},
        {"a folder above that its group may write", 0775, false, 0755, false, Trust::Untrusted, TrustPlace::OtherFolder,
         "above"},
        {"a folder above of the second account's", 0755, true, 0755, false, Trust::Untrusted, TrustPlace::OtherFolder,
         "above"},
        {"a sticky folder above the second account's folder", 01777, false, 0755, true, Trust::Untrusted,
         TrustPlace::ItsFolder, ""},
        {"the program folder itself sticky", 0755, false, 01777, false, Trust::Untrusted, TrustPlace::ItsFolder, ""},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string above = Folder("above", c.above);
        const std::string program = Folder("above/program", c.program);
        if (c.aboveIsOthers) {
            ASSERT_EQ(chown(above.c_str(), other_.uid, other_.gid), 0);
        }
        if (c.programIsOthers) {
            ASSERT_EQ(chown(program.c_str(), other_.uid, other_.gid), 0);
        }
        WriteFile(program + "/VeskNT.tab", "* * * * job\n");
        TrustVerdict verdict;
        FileHandle file = OpenByPath(program + "/VeskNT.tab", FileUse::Table, &verdict);
        ASSERT_NE(file, kNoFile);
        PlatformCloseFile(file);
        EXPECT_EQ(verdict.trust, c.trust) << verdict.account << " " << verdict.where;
        if (c.trust == Trust::Untrusted) {
            EXPECT_EQ(verdict.place, c.place);
            EXPECT_EQ(std::string(verdict.where), c.where[0] == '\0' ? "" : PathOf(c.where));
        }
        // The folder judged by itself says the same of the folders above.
        NotAFile found;
        FolderHandle folder = PlatformOpenFolder(program.c_str(), &found);
        ASSERT_NE(folder, kNoFolder);
        PlatformJudgeFolder(folder, &verdict);
        PlatformCloseFolder(folder);
        EXPECT_EQ(verdict.trust, c.trust);
        if (c.trust == Trust::Untrusted) {
            EXPECT_EQ(verdict.place, c.place == TrustPlace::ItsFolder ? TrustPlace::Itself : c.place);
        }
        std::filesystem::remove_all(above);
    }
}

// The table of one folder judged again and again, as at each minute, while
// the folders two and one levels above it change between the judgements:
// each change is seen at the next one, and the folder named is the one at
// fault, however far above.
TEST_F(HostileTest, AChangeOfAnyFolderAboveIsSeenAtTheNextJudgement)
{
    const std::string high = Folder("high", 0755);
    const std::string middle = Folder("high/middle", 0755);
    const std::string program = Folder("high/middle/program", 0755);
    WriteFile(program + "/VeskNT.tab", "* * * * job\n");
    struct Step {
        const char* name;
        std::function<bool()> change;
        Trust trust;
        const char* where;  // relative to the scratch directory
    };
    const Step steps[] = {
        {"as made", [] { return true; }, Trust::Trusted, ""},
        {"two levels above made writable by anyone", [&] { return chmod(high.c_str(), 0777) == 0; }, Trust::Untrusted,
         "high"},
        {"made safe again", [&] { return chmod(high.c_str(), 0755) == 0; }, Trust::Trusted, ""},
        {"one level above made writable by its group", [&] { return chmod(middle.c_str(), 0775) == 0; },
         Trust::Untrusted, "high/middle"},
        {"made safe again, and two levels above given to the second account",
         [&] { return chmod(middle.c_str(), 0755) == 0 && chown(high.c_str(), other_.uid, other_.gid) == 0; },
         Trust::Untrusted, "high"},
        {"given back to root", [&] { return chown(high.c_str(), 0, 0) == 0; }, Trust::Trusted, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.change());
        TrustVerdict verdict;
        FileHandle file = OpenByPath(program + "/VeskNT.tab", FileUse::Table, &verdict);
        ASSERT_NE(file, kNoFile);
        PlatformCloseFile(file);
        EXPECT_EQ(verdict.trust, step.trust) << verdict.account << " " << verdict.where;
        if (step.trust == Trust::Untrusted) {
            EXPECT_EQ(verdict.place, TrustPlace::OtherFolder);
            EXPECT_EQ(std::string(verdict.where), PathOf(step.where));
        }
    }
}

// The second account may write the program folder's parent: it swaps the
// folder for one of its own between two looks of the scheduler. What the
// held folder reads stays what it held; the folder opened by its path anew
// is another, and its own verdict refuses it.
TEST_F(HostileTest, AFolderSwappedFromItsParentChangesNothingOfWhatTheHeldFolderReads)
{
    const std::string parent = Folder("parent", 0755);
    ASSERT_EQ(chown(parent.c_str(), other_.uid, other_.gid), 0);
    const std::string program = Folder("parent/program", 0755);
    WriteFile(program + "/VeskNT.tab", "* * * * root's job\n");
    NotAFile found;
    FolderHandle held = PlatformOpenFolder(program.c_str(), &found);
    ASSERT_NE(held, kNoFolder);

    ASSERT_TRUE(AsOther([&] {
        int file = -1;
        return rename(program.c_str(), (parent + "/old").c_str()) == 0 && mkdir(program.c_str(), 0755) == 0 &&
               (file = open((program + "/VeskNT.tab").c_str(), O_WRONLY | O_CREAT, 0644)) >= 0 &&
               write(file, "* * * * its job\n", 16) == 16 && close(file) == 0;
    }));

    TrustVerdict verdict;
    FileHandle file = PlatformOpenInFolder(held, "VeskNT.tab", FileUse::Table, &verdict);
    ASSERT_NE(file, kNoFile);
    char buffer[64];
    size_t length = 0;
    ASSERT_TRUE(PlatformReadFile(file, buffer, sizeof buffer, &length));
    PlatformCloseFile(file);
    EXPECT_EQ(std::string(buffer, length), "* * * * root's job\n");
    // Refused all the same: the parent is the second account's.
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_EQ(verdict.place, TrustPlace::OtherFolder);

    FolderHandle named = PlatformOpenFolder(program.c_str(), &found);
    ASSERT_NE(named, kNoFolder);
    EXPECT_FALSE(PlatformSameFolder(held, named));
    file = PlatformOpenInFolder(named, "VeskNT.tab", FileUse::Table, &verdict);
    ASSERT_NE(file, kNoFile);
    PlatformCloseFile(file);
    EXPECT_EQ(verdict.trust, Trust::Untrusted);
    EXPECT_EQ(std::string(verdict.identity), OtherUid());
    PlatformCloseFolder(named);
    PlatformCloseFolder(held);

    // A link in the folder's place is not opened as the folder.
    ASSERT_TRUE(AsOther([&] {
        return rename(program.c_str(), (parent + "/theirs").c_str()) == 0 &&
               symlink((parent + "/old").c_str(), program.c_str()) == 0;
    }));
    EXPECT_EQ(PlatformOpenFolder(program.c_str(), &found), kNoFolder);
    EXPECT_EQ(found, NotAFile::Link);
}

// The lock is the file's: once its name leads elsewhere (removed, replaced
// by rename), the scheduler sees it and takes the file now there, unless
// another scheduler holds that.
TEST_F(HostileTest, TheLockIsCheckedAgainstItsName)
{
    const std::string program = Folder("program", 0755);
    NotAFile found;
    FolderHandle folder = PlatformOpenFolder(program.c_str(), &found);
    ASSERT_NE(folder, kNoFolder);
    ASSERT_EQ(PlatformLockProgramDirectory(folder), DirectoryLock::Taken);
    EXPECT_TRUE(PlatformLockStillHeld(folder));
    struct stat status;
    ASSERT_EQ(stat((program + "/VeskNT.lock").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    ASSERT_EQ(unlink((program + "/VeskNT.lock").c_str()), 0);
    EXPECT_FALSE(PlatformLockStillHeld(folder));
    ASSERT_EQ(PlatformLockProgramDirectory(folder), DirectoryLock::Taken);  // made anew
    EXPECT_TRUE(PlatformLockStillHeld(folder));

    // Replaced by rename, and the file now there held by a second scheduler.
    WriteFile(program + "/new.lock", "");
    ASSERT_EQ(rename((program + "/new.lock").c_str(), (program + "/VeskNT.lock").c_str()), 0);
    EXPECT_FALSE(PlatformLockStillHeld(folder));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t second = fork();
    if (second == 0) {
        int lock = open((program + "/VeskNT.lock").c_str(), O_RDWR);
        char taken = lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        if (write(ready[1], &taken, 1) == 1) {
            pause();
        }
        _exit(0);
    }
    char taken = 'n';
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y');
    EXPECT_EQ(PlatformLockProgramDirectory(folder), DirectoryLock::HeldByAnother);
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    PlatformUnlockProgramDirectory();
    PlatformCloseFolder(folder);
}

class TerminalTest : public ScratchDirectoryTest {};

// A terminal that a link leads to is never opened: a scheduler that runs as
// a daemon does (a session of its own, no controlling terminal) never makes
// it its controlling terminal, so the terminal's hang-up cannot end it.
TEST_F(TerminalTest, ATerminalALinkLeadsToNeverBecomesTheControllingTerminal)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    for (const char* name : {"VeskNT.tab", "VeskNT.ini", "VeskNT.log", "VeskNT.log.1", "VeskNT.lock"}) {
        ASSERT_EQ(symlink(terminal.c_str(), PathOf(name).c_str()), 0);
    }
    pid_t daemon = fork();
    if (daemon == 0) {
        bool alone = setsid() >= 0 && open("/dev/tty", O_RDWR | O_NOCTTY) < 0;
        const std::pair<const char*, FileUse> opens[] = {{"VeskNT.tab", FileUse::Table},
                                                         {"VeskNT.ini", FileUse::Settings},
                                                         {"VeskNT.log", FileUse::Log},
                                                         {"VeskNT.log.1", FileUse::RotatedLog},
                                                         {"VeskNT.lock", FileUse::Lock}};
        bool refused = true;
        for (const auto& [name, use] : opens) {
            TrustVerdict verdict;
            refused = refused && OpenByPath(PathOf(name), use, &verdict) == kNoFile && verdict.trust == Trust::NotAFile;
        }
        // Still no controlling terminal: /dev/tty names none.
        bool stillAlone = open("/dev/tty", O_RDWR | O_NOCTTY) < 0 && errno == ENXIO;
        _exit(alone && refused && stillAlone ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(daemon, &status, 0), daemon);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char nothing[16];
    int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    EXPECT_LT(read(master, nothing, sizeof nothing), 0) << "nothing was written to the terminal";
    close(master);
}

}  // namespace

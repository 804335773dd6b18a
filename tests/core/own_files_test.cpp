// What -install counts as VeskNT's own in its folder, and which folders are
// the system's or hold one: the rules as tables. Their use on real folders
// is tests/e2e/install_wine_test.sh.
#include "framework/own_files.h"

#include <gtest/gtest.h>

namespace {

TEST(OwnFilesTest, OnlyTheNamesVeskNTMakesOrInstallsCountAsItsOwn)
{
    struct Case {
        const char* name;
        bool own;
    };
    const Case cases[] = {
        {"VeskNT.exe", true},
        {"veskNT.EXE", true},
        {"VeskNT.tab", true},
        {"VeskNT.ini", true},
        {"VeskNT.log", true},
        {"VeskNT.lock", true},
        {"VeskNT.upgrade", true},
        {"README-Windows.txt", true},
        {"VeskNT.example.tab", true},
        {"VeskNT.example.ini", true},
        {"VeskNT.state", true},
        {"VeskNT.fleet.tab", true},
        {"VeskNT.prom", true},
        // What the state and the metrics leave: a write's file before its
        // rename, a state file set aside.
        {"VeskNT.state.new", true},
        {"VeskNT.state.bad", true},
        {"VeskNT.prom.new", true},
        {"VeskNT.state.old", false},
        // The renamed logs, 1 to 99 as section Log keeps them.
        {"VeskNT.log.1", true},
        {"VESKNT.LOG.9", true},
        {"VeskNT.log.99", true},
        {"VeskNT.log.100", false},
        {"VeskNT.log.0", false},
        {"VeskNT.log.01", false},
        {"VeskNT.log.", false},
        {"VeskNT.log.1a", false},
        {"VeskNT.log.-1", false},
        // Near misses, and what other programs leave in a folder.
        {"VeskNT.tab.bak", false},
        {"VeskNT.ex", false},
        {"VeskNT.exe ", false},
        {"xVeskNT.exe", false},
        {"VeskNT", false},
        {"", false},
        {"desktop.ini", false},
        {"notepad.exe", false},
        {"Output", false},  // a folder, judged apart
        // A capital I with a dot folds to i in some locales, never here.
        {"VeskNT.\xDDni", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOwnFileName(c.name, "VeskNT.exe"), c.own) << c.name;
    }
}

TEST(OwnFilesTest, TheRunningProgramCountsByItsOwnNameToo)
{
    EXPECT_TRUE(IsOwnFileName("vesk-1.03.exe", "Vesk-1.03.exe"));
    EXPECT_FALSE(IsOwnFileName("vesk-1.03.exe", "VeskNT.exe"));
    EXPECT_FALSE(IsOwnFileName("", ""));
    EXPECT_TRUE(IsOwnFileName("VeskNT.tab", nullptr));
}

// What each name is to the service's account decides its rights: it may
// change only what the scheduler writes.
TEST(OwnFilesTest, EachOwnNameIsTheProgramWhatRunsWhatTheSchedulerWritesOrTheInstallers)
{
    struct Case {
        const char* name;
        OwnFile kind;
    };
    const Case cases[] = {
        {"VeskNT.exe", OwnFile::Program},
        {"vesk-1.03.exe", OwnFile::Program},  // the running program's own name
        {"VeskNT.tab", OwnFile::Configuration},
        {"veskNT.INI", OwnFile::Configuration},
        {"VeskNT.fleet.tab", OwnFile::Configuration},
        {"VeskNT.log", OwnFile::Written},
        {"VeskNT.log.1", OwnFile::Written},
        {"VeskNT.LOG.99", OwnFile::Written},
        {"VeskNT.lock", OwnFile::Written},
        {"VeskNT.state", OwnFile::Written},
        {"VeskNT.prom", OwnFile::Written},
        {"VeskNT.state.bad", OwnFile::Written},
        {"VeskNT.upgrade", OwnFile::Installed},
        {"README-Windows.txt", OwnFile::Installed},
        {"VeskNT.example.tab", OwnFile::Installed},
        {"VeskNT.example.ini", OwnFile::Installed},
        {"VeskNT.log.100", OwnFile::None},
        {"VeskNT.tab.bak", OwnFile::None},
        {"Output", OwnFile::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OwnFileOf(c.name, "Vesk-1.03.exe"), c.kind) << c.name;
    }
}

TEST(OwnFilesTest, AFolderIsTheSystemsFolderOrLiesAboveItOnlyAtAWholeName)
{
    struct Case {
        const char* folder;
        const char* systemFolder;
        bool sameOrAbove;
    };
    const Case cases[] = {
        {"C:\\WINDOWS", "C:\\WINDOWS", true},
        {"C:\\windows", "C:\\WINDOWS", true},
        {"C:\\", "C:\\WINDOWS", true},
        {"C:", "C:\\WINDOWS", true},
        {"D:\\APPS", "D:\\APPS\\PROGRAM FILES", true},
        {"D:\\APPS\\", "D:\\APPS\\PROGRAM FILES", true},
        {"C:\\PROGRAM FILES", "C:\\PROGRAM FILES\\COMMON FILES", true},
        // Below a system folder, beside it, or only the same at the start.
        {"C:\\PROGRAM FILES\\VESKNT", "C:\\PROGRAM FILES", false},
        {"C:\\WINDOWS\\SYSTEM32\\VESKNT", "C:\\WINDOWS\\SYSTEM32", false},
        {"C:\\WIN", "C:\\WINDOWS", false},
        {"C:\\PROGRAM", "C:\\PROGRAM FILES", false},
        {"D:\\", "C:\\WINDOWS", false},
        {"C:\\TOOLS\\VESKNT", "C:\\USERS", false},
        {"\\\\SERVER\\SHARE", "\\\\SERVER\\SHARE\\USERS", true},
        {"\\\\SERVER\\SHARE\\X", "\\\\SERVER\\SHARE\\USERS", false},
        {"", "C:\\WINDOWS", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSameOrAbove(c.folder, c.systemFolder), c.sameOrAbove) << c.folder << " / " << c.systemFolder;
    }
}

TEST(OwnFilesTest, TheRootsOfDrivesAndSharesAreKnownByTheirForm)
{
    struct Case {
        const char* path;
        bool root;
    };
    const Case cases[] = {
        {"C:\\", true},
        {"C:", true},
        {"z:\\", true},
        {"\\\\server\\share", true},
        {"\\\\server\\share\\", true},
        {"C:\\Tools", false},
        {"C:\\Tools\\", false},
        {"\\\\server\\share\\VeskNT", false},
        {"\\\\server", false},
        {"\\\\server\\", false},
        {"\\\\\\share", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRootPath(c.path), c.root) << c.path;
    }
}

}  // namespace

/*
 * Exercises the platform's file calls on real files and folders in a scratch directory. Files are
 * opened by path for a stated use (log, table or new file), and the tests compare what is then on
 * disk, or the verdict of a failed opening, with what that use promises. The lock and folder tests
 * work on open folder handles instead, and change the names beneath them to see whether handle and
 * name still agree. Handles are closed by the test that opened them.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "open_by_path.h"
#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

class FilesTest : public ScratchDirectoryTest {
protected:
    // Opens and closes the log at each call, so a second call also shows that opening a log
    // already there keeps its content. A failed ASSERT_NE leaves this helper alone; the calling
    // test goes on to its comparison.
    static void Append(const std::string& path, const std::string& text)
    {
        FileHandle log = OpenByPath(path, FileUse::Log);
        ASSERT_NE(log, kNoFile);
        PlatformWriteFile(log, text.data(), text.size());
        PlatformCloseFile(log);
    }
};

TEST_F(FilesTest, TheLogIsCreatedWhenMissingAndOnlyEverAppendedTo)
{
    const std::string log = PathOf("VeskNT.log");
    Append(log, "first\r\n");
    Append(log, "second\r\n");
    EXPECT_EQ(ReadFile(log), "first\r\nsecond\r\n");

    // The whole file is replaced between two appends, so the third line must land after the
    // content found at that opening.
    WriteFile(log, "kept by another program\r\n");
    Append(log, "third\r\n");
    EXPECT_EQ(ReadFile(log), "kept by another program\r\nthird\r\n");
}

TEST_F(FilesTest, ALogInAMissingDirectoryCannotBeOpened)
{
    EXPECT_EQ(OpenByPath(PathOf("gone/VeskNT.log"), FileUse::Log), kNoFile);
    // The failed opening must not have made the missing directory on its way.
    EXPECT_FALSE(std::filesystem::exists(PathOf("gone")));
}

TEST_F(FilesTest, ARenameReplacesTheFileThereAndARemoveTakesItAway)
{
    const std::string log = PathOf("VeskNT.log");
    const std::string renamed = PathOf("VeskNT.log.1");
    WriteFile(log, "newer\r\n");
    WriteFile(renamed, "older\r\n");
    EXPECT_TRUE(std::filesystem::exists(log));
    EXPECT_TRUE(RenameByPath(log, renamed));
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(ReadFile(renamed), "newer\r\n");
    // The source is gone after the first rename, so the same call now fails. The error is read at
    // once, before another call can replace it, and the removal below shows that the failed rename
    // left the target in place.
    EXPECT_FALSE(RenameByPath(log, renamed));
    EXPECT_TRUE(PlatformErrorMeansMissing(PlatformLastError()));

    EXPECT_TRUE(RemoveByPath(renamed));
    EXPECT_FALSE(std::filesystem::exists(renamed));
    EXPECT_FALSE(RemoveByPath(renamed));
}

TEST_F(FilesTest, TheTableIsReadWholeWithRoomToGrow)
{
    const std::string table = PathOf("VeskNT.tab");
    // Mixed line ends and a last line without one: the exact comparison below would show a
    // translated line end or an added one.
    const std::string content = "0 * * * a\r\n# comment\n*/5 * * * \"b c\"";
    WriteFile(table, content);
    TrustVerdict verdict;
    FileHandle file = OpenByPath(table, FileUse::Table, &verdict);
    ASSERT_NE(file, kNoFile);
    EXPECT_EQ(verdict.trust, Trust::Trusted) << verdict.account;
    uint64_t size = 0;
    ASSERT_TRUE(PlatformGetFileSize(file, &size));
    EXPECT_EQ(size, content.size());
    // The buffer is larger than the file, so the read has to stop at the end and report the file's
    // own length: 36 bytes here, with room for 1060.
    std::string buffer(static_cast<size_t>(size) + 1024, '\0');
    size_t length = 0;
    ASSERT_TRUE(PlatformReadFile(file, buffer.data(), buffer.size(), &length));
    PlatformCloseFile(file);
    EXPECT_EQ(buffer.substr(0, length), content);
}

// The table read in pieces from where each piece begins, as the scan reads
// a table it compares with the last one: each piece whole, a short one only
// at the end, none past it, in any order.
TEST_F(FilesTest, TheTableIsReadInPiecesFromTheirOffsets)
{
    const std::string table = PathOf("VeskNT.tab");
    std::string content;
    // The lines come to 52390 bytes, so the piece of 65536 from offset 7 is cut short at 52383,
    // and offset 12345 lies well inside.
    for (int i = 0; i < 3000; ++i) {
        content += std::to_string(i % 60) + " * * * job" + std::to_string(i) + "\r\n";
    }
    WriteFile(table, content);
    TrustVerdict verdict;
    FileHandle file = OpenByPath(table, FileUse::Table, &verdict);
    ASSERT_NE(file, kNoFile);
    struct Piece {
        uint64_t offset;
        size_t capacity;
        size_t expected;
    };
    const Piece pieces[] = {
        {0, 7, 7},
        {7, 65536, content.size() - 7},
        {content.size() - 3, 100, 3},
        {content.size(), 100, 0},
        {content.size() + 5, 100, 0},
        {12345, 1, 1},
    };
    // One handle serves all the pieces, and the last one goes back towards the start, so each read
    // must go by its offset and not by where the one before ended.
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.offset);
        std::string buffer(piece.capacity, '\0');
        // No piece expects 99, so a call that left the length unset would fail the comparison,
        // also where 0 is expected.
        size_t length = 99;
        ASSERT_TRUE(PlatformReadFileAt(file, piece.offset, buffer.data(), buffer.size(), &length));
        ASSERT_EQ(length, piece.expected);
        // substr throws when it starts past the end, so the offset five bytes beyond is brought
        // back to the size, where the expected text is empty.
        const size_t from = std::min(static_cast<size_t>(piece.offset), content.size());
        EXPECT_EQ(buffer.substr(0, length), content.substr(from, piece.expected));
    }
    PlatformCloseFile(file);
}

TEST_F(FilesTest, AMissingTableCannotBeOpened)
{
    TrustVerdict verdict;
    EXPECT_EQ(OpenByPath(PathOf("VeskNT.tab"), FileUse::Table, &verdict), kNoFile);
    EXPECT_EQ(verdict.trust, Trust::Unopened);
    // The verdict carries the error of the failed opening, which tells a missing table from one
    // that cannot be opened for another reason.
    EXPECT_TRUE(PlatformErrorMeansMissing(verdict.error)) << verdict.error;
}

// What a state or metrics file needs: a file made anew, never one that is
// there, then renamed over the one it replaces.
TEST_F(FilesTest, ANewFileIsMadeOnlyWhereNothingIsAndRenamedOverTheOldOne)
{
    const std::string made = PathOf("VeskNT.state.new");
    TrustVerdict verdict;
    FileHandle file = OpenByPath(made, FileUse::NewFile, &verdict);
    ASSERT_NE(file, kNoFile);
    // Seven bytes: five letters and the two of the line end, without the terminator.
    PlatformWriteFile(file, "state\r\n", 7);
    PlatformCloseFile(file);
    EXPECT_EQ(ReadFile(made), "state\r\n");
#ifndef _WIN32
    // Natively the new file is readable and writable by its owner alone, mode 0600.
    EXPECT_EQ(std::filesystem::status(made).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    // The name is taken now, so the same opening fails, and the content read afterwards shows that
    // the attempt did not empty the file.
    EXPECT_EQ(OpenByPath(made, FileUse::NewFile, &verdict), kNoFile);
    EXPECT_EQ(verdict.trust, Trust::Unopened);
    EXPECT_EQ(ReadFile(made), "state\r\n");
    WriteFile(PathOf("VeskNT.state"), "old\r\n");
    EXPECT_TRUE(RenameByPath(made, PathOf("VeskNT.state")));
    EXPECT_EQ(ReadFile(PathOf("VeskNT.state")), "state\r\n");
}

TEST_F(FilesTest, TheLockIsHeldWhileItsNameLeadsToIt)
{
    NotAFile found;
    FolderHandle folder = PlatformOpenFolder(directory_.string().c_str(), &found);
    ASSERT_NE(folder, kNoFolder);
    EXPECT_FALSE(PlatformLockStillHeld(folder));  // none is held yet
    ASSERT_EQ(PlatformLockProgramDirectory(folder), DirectoryLock::Taken);
    EXPECT_TRUE(PlatformLockStillHeld(folder));
    const std::string lock = PathOf("VeskNT.lock");
#ifdef _WIN32
    // Held without sharing its deletion, its name cannot go meanwhile.
    EXPECT_FALSE(DeleteFileA(lock.c_str()));
    EXPECT_TRUE(PlatformLockStillHeld(folder));
#else
    // Removing the name does not end the open lock file, but another process could now make and
    // lock a new file of that name. The lock therefore no longer counts as held, and has to be
    // taken again.
    ASSERT_EQ(std::remove(lock.c_str()), 0);
    EXPECT_FALSE(PlatformLockStillHeld(folder));
    ASSERT_EQ(PlatformLockProgramDirectory(folder), DirectoryLock::Taken);  // made anew
    EXPECT_TRUE(PlatformLockStillHeld(folder));
#endif
    // The unlock takes no folder: the platform itself remembers the lock. The folder handle stays
    // open until the last question about the lock has been asked.
    PlatformUnlockProgramDirectory();
    EXPECT_FALSE(PlatformLockStillHeld(folder));
    PlatformCloseFolder(folder);
}

// A deploy renames the folder away and another into its place: the handle
// held is of the folder renamed away, and the path now leads to another.
TEST_F(FilesTest, AFolderRenamedIntoThePlaceOfOneHeldIsAnother)
{
    const std::string current = PathOf("current");
    std::filesystem::create_directories(current);
    WriteFile(current + "/VeskNT.tab", "* * * * old\n");
    NotAFile found;
    FolderHandle held = PlatformOpenFolder(current.c_str(), &found);
    ASSERT_NE(held, kNoFolder);
    // The folder is renamed while its handle is open, so holding a folder must not bar its
    // renaming.
    std::filesystem::rename(current, PathOf("old"));
    std::filesystem::create_directories(current);
    WriteFile(current + "/VeskNT.tab", "* * * * new\n");
    FolderHandle named = PlatformOpenFolder(current.c_str(), &found);
    FolderHandle renamed = PlatformOpenFolder(PathOf("old").c_str(), &found);
    ASSERT_NE(named, kNoFolder);
    ASSERT_NE(renamed, kNoFolder);
    // Folders are compared by what they are, not by the path they were opened with: held and named
    // share a path yet differ, while held and renamed have different paths and are the same.
    EXPECT_FALSE(PlatformSameFolder(held, named));
    EXPECT_TRUE(PlatformSameFolder(held, renamed));
    PlatformCloseFolder(named);
    PlatformCloseFolder(renamed);
    PlatformCloseFolder(held);
}

// The look at a folder's name that spares a tick the opening: true only
// while the name leads to the folder held as itself; any other answer
// leaves it to the opening. On Windows the answer is always false, and the
// opening tells.
TEST_F(FilesTest, AFolderIsStillAtItsNameOnlyWhileTheNameLeadsToItAsItself)
{
    const std::string current = PathOf("current");
    std::filesystem::create_directories(current);
    NotAFile found;
    FolderHandle held = PlatformOpenFolder(current.c_str(), &found);
    ASSERT_NE(held, kNoFolder);
#ifdef _WIN32
    const bool native = false;
#else
    // The answer expected where the name does lead to the folder held; the other cases expect
    // false on every system.
    const bool native = true;
#endif
    struct Case {
        const char* what;
        std::function<void()> change;  // from the layout of the case before
        std::string path;
        bool stillThere;
    };
    // The order matters, as each change builds on the one before: the folder held moves to "old"
    // in the fourth case and stays there, while "current" becomes in turn nothing, an empty
    // folder, a link and a file.
    const Case cases[] = {
        {"the name as opened", [] {}, current, native},
        {"with trailing separators", [] {}, current + "//", native},
        {"another folder's name", [&] { std::filesystem::create_directories(PathOf("other")); }, PathOf("other"),
         false},
        {"renamed away, nothing in its place", [&] { std::filesystem::rename(current, PathOf("old")); }, current,
         false},
        {"the name it was renamed to", [] {}, PathOf("old"), native},
        {"another folder in its place", [&] { std::filesystem::create_directories(current); }, current, false},
        {"a link in its place to the folder held",
         [&] {
             // This removes the folder made in the case before, which works only because it is
             // still empty.
             std::filesystem::remove(current);
             std::error_code unsupported;  // where links cannot be made, nothing is in its place
             std::filesystem::create_directory_symlink(PathOf("old"), current, unsupported);
         },
         current, false},
        {"a file in its place",
         [&] {
             // Removes the link itself, not the folder it leads to; where no link could be made,
             // there is nothing to remove and the call does no harm.
             std::filesystem::remove(current);
             WriteFile(current, "not a folder\n");
         },
         current, false},
    };
    for (const Case& each : cases) {
        each.change();
        EXPECT_EQ(PlatformFolderStillAt(each.path.c_str(), held), each.stillThere) << each.what;
    }
    PlatformCloseFolder(held);
}

TEST_F(FilesTest, TheProgramDirectoryHoldsTheProgram)
{
    char directory[512];
    ASSERT_TRUE(PlatformProgramDirectory(directory, sizeof directory));
    std::string text = directory;
    ASSERT_FALSE(text.empty());
    // The directory ends with its separator, so a file name can be appended directly, as the
    // checks below do.
    EXPECT_TRUE(text.back() == '/' || text.back() == '\\') << text;
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::exists(text + "platform_tests.exe")) << text;
#else
    EXPECT_TRUE(std::filesystem::exists(text + "platform_tests")) << text;
#endif
    // Four characters, terminator included, are too few for this path, and the call must say so by
    // returning false.
    char tooSmall[4];
    EXPECT_FALSE(PlatformProgramDirectory(tooSmall, sizeof tooSmall));
}

}  // namespace

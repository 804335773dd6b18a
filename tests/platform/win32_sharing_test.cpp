// The sharing modes of the log and the table, against the real Win32 calls.
#include <windows.h>

#include <string>

#include "open_by_path.h"
#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

// Tries opens, renames and deletions against files that are already open, to pin down what the
// platform layer's log and table handles let others do and what others' handles let it do. Windows
// checks a new open both ways: its access against the sharing of the handles already there, and
// its sharing against their access. So a test holds one side with a raw handle of chosen access
// and sharing, and takes the other through the platform's own calls. Closing the holder and trying
// again shows that the refusal came from that handle.
class SharingTest : public ScratchDirectoryTest {
protected:
    // OPEN_ALWAYS makes the file when it is missing, so a test may hold a log that nobody has
    // written yet. A refused open gives INVALID_HANDLE_VALUE, and the caller closes what it gets.
    static HANDLE Hold(const std::string& path, DWORD access, DWORD sharing)
    {
        return CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

TEST_F(SharingTest, WhileTheLogIsOpenOthersMayReadButNotWrite)
{
    const std::string path = PathOf("VeskNT.log");
    FileHandle log = OpenByPath(path, FileUse::Log);
    ASSERT_NE(log, kNoFile);

    // The writer shares both reading and writing, so its own sharing cannot be the cause: the
    // refusal comes from what the log's handle shares.
    HANDLE writer = Hold(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // FILE_SHARE_WRITE is needed here: the log is already open for writing, and a reader that did
    // not share that would be refused whatever the log's handle allows.
    HANDLE reader = Hold(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);

    CloseHandle(reader);
    PlatformCloseFile(log);
}

TEST_F(SharingTest, ALogHeldByAProgramThatDeniesWritingCannotBeOpened)
{
    const std::string path = PathOf("VeskNT.log");
    // Reading is shared and writing is not, so an open that asks to write must fail until this
    // handle is closed.
    HANDLE holder = Hold(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenByPath(path, FileUse::Log), kNoFile);
    CloseHandle(holder);
    FileHandle log = OpenByPath(path, FileUse::Log);
    EXPECT_NE(log, kNoFile);
    PlatformCloseFile(log);
}

TEST_F(SharingTest, TheTableIsReadWhileAnEditorHoldsItForWritingButNotWhenHeldExclusively)
{
    const std::string path = PathOf("VeskNT.tab");
    WriteFile(path, "* * * * x\n");
    // The editor has write access, so the table opens beside it only if the table's own open
    // shares writing.
    HANDLE editor = Hold(path, GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE);
    FileHandle table = OpenByPath(path, FileUse::Table);
    EXPECT_NE(table, kNoFile);
    if (table != kNoFile) {
        PlatformCloseFile(table);
    }
    CloseHandle(editor);

    // A sharing of 0 refuses even a second reader.
    HANDLE exclusive = Hold(path, GENERIC_READ, 0);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenByPath(path, FileUse::Table), kNoFile);
    CloseHandle(exclusive);
}

TEST_F(SharingTest, WhileTheScanHoldsTheTableOthersMayWriteItButNotDeleteIt)
{
    const std::string path = PathOf("VeskNT.tab");
    WriteFile(path, "* * * * x\n");
    FileHandle table = OpenByPath(path, FileUse::Table);
    ASSERT_NE(table, kNoFile);
    HANDLE writer = Hold(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    // Closed before the deletion is tried, since this handle does not share deletion either and
    // would hide whether the table's handle is what refuses it.
    CloseHandle(writer);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    PlatformCloseFile(table);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

TEST_F(SharingTest, ATableCannotBeReplacedWhileTheScanHoldsIt)
{
    const std::string path = PathOf("VeskNT.tab");
    WriteFile(path, "* * * * old\n");
    WriteFile(PathOf("new.tab"), "* * * * new\n");
    FileHandle table = OpenByPath(path, FileUse::Table);
    ASSERT_NE(table, kNoFile);
    EXPECT_FALSE(MoveFileExA(PathOf("new.tab").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    DWORD error = GetLastError();  // Wine says access denied where Windows may say sharing violation
    EXPECT_TRUE(error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) << error;
    PlatformCloseFile(table);
    // The refused move left new.tab in place, so the same move can be tried again.
    EXPECT_TRUE(MoveFileExA(PathOf("new.tab").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadFile(path), "* * * * new\n");
}

// A reader that follows the log: the log may be renamed, or a renamed log
// replaced or removed, only where the reader shares deletion.
TEST_F(SharingTest, ALogIsRenamedOrRemovedOnlyWhereItsReaderSharesDeletion)
{
    struct Case {
        const char* name;
        DWORD sharing;
        // Expected of both the rename and the removal; the replacement further down is refused in
        // both cases.
        bool moves;
    };
    const Case cases[] = {
        {"reading and writing shared", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"deletion shared too", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = PathOf("VeskNT.log");
        const std::string renamed = PathOf("VeskNT.log.1");
        WriteFile(log, "line\r\n");
        HANDLE reader = Hold(log, GENERIC_READ, c.sharing);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        EXPECT_EQ(RenameByPath(log, renamed), c.moves);
        if (!c.moves) {
            EXPECT_TRUE(PlatformErrorMeansHeld(PlatformLastError())) << PlatformLastError();
            // Its lines still go on: the reader shares writing.
            FileHandle open = OpenByPath(log, FileUse::Log);
            EXPECT_NE(open, kNoFile);
            PlatformCloseFile(open);
        }
        CloseHandle(reader);
        // Where the rename went through, the log's old name is already gone and this does nothing;
        // otherwise it clears the log for the next step.
        DeleteFileA(log.c_str());

        WriteFile(log, "newer\r\n");
        WriteFile(renamed, "older\r\n");
        reader = Hold(renamed, GENERIC_READ, c.sharing);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        // An open file is not replaced, whatever it shares (so Wine has it).
        EXPECT_FALSE(RenameByPath(log, renamed));
        EXPECT_EQ(ReadFile(renamed), "older\r\n");
        CloseHandle(reader);
        DeleteFileA(log.c_str());

        WriteFile(renamed, "older\r\n");
        reader = Hold(renamed, GENERIC_READ, c.sharing);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        // Removed where deletion is shared: gone once the reader lets go, if not at once.
        EXPECT_EQ(RemoveByPath(renamed), c.moves);
        CloseHandle(reader);
        // With deletion not shared the file remains, so true is compared with !false; with it
        // shared the file is gone, so false with !true.
        EXPECT_EQ((GetFileAttributesA(renamed.c_str()) != INVALID_FILE_ATTRIBUTES), !c.moves);
        DeleteFileA(renamed.c_str());
    }
}

}  // namespace

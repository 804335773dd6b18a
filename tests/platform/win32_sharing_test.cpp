// The sharing modes of the log and the table, against the real Win32 calls.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

class SharingTest : public ScratchDirectoryTest {
protected:
    static HANDLE Hold(const std::string& path, DWORD access, DWORD sharing)
    {
        return CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

TEST_F(SharingTest, WhileTheLogIsOpenOthersMayReadButNotWrite)
{
    const std::string path = PathOf("VeskNT.log");
    FileHandle log = PlatformOpenLog(path.c_str());
    ASSERT_NE(log, kNoFile);

    HANDLE writer = Hold(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    HANDLE reader = Hold(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);

    CloseHandle(reader);
    PlatformCloseFile(log);
}

TEST_F(SharingTest, ALogHeldByAProgramThatDeniesWritingCannotBeOpened)
{
    const std::string path = PathOf("VeskNT.log");
    HANDLE holder = Hold(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PlatformOpenLog(path.c_str()), kNoFile);
    CloseHandle(holder);
    FileHandle log = PlatformOpenLog(path.c_str());
    EXPECT_NE(log, kNoFile);
    PlatformCloseFile(log);
}

TEST_F(SharingTest, TheTableIsReadWhileAnEditorHoldsItForWritingButNotWhenHeldExclusively)
{
    const std::string path = PathOf("VeskNT.tab");
    WriteFile(path, "* * * * x\n");
    HANDLE editor = Hold(path, GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE);
    FileHandle table = PlatformOpenTable(path.c_str());
    EXPECT_NE(table, kNoFile);
    if (table != kNoFile) {
        PlatformCloseFile(table);
    }
    CloseHandle(editor);

    HANDLE exclusive = Hold(path, GENERIC_READ, 0);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PlatformOpenTable(path.c_str()), kNoFile);
    CloseHandle(exclusive);
}

TEST_F(SharingTest, WhileTheScanHoldsTheTableOthersMayWriteItButNotDeleteIt)
{
    const std::string path = PathOf("VeskNT.tab");
    WriteFile(path, "* * * * x\n");
    FileHandle table = PlatformOpenTable(path.c_str());
    ASSERT_NE(table, kNoFile);
    HANDLE writer = Hold(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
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
    FileHandle table = PlatformOpenTable(path.c_str());
    ASSERT_NE(table, kNoFile);
    EXPECT_FALSE(MoveFileExA(PathOf("new.tab").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    DWORD error = GetLastError();  // Wine says access denied where Windows may say sharing violation
    EXPECT_TRUE(error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) << error;
    PlatformCloseFile(table);
    EXPECT_TRUE(MoveFileExA(PathOf("new.tab").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadFile(path), "* * * * new\n");
}

}  // namespace

#include <filesystem>
#include <string>

#include "open_by_path.h"
#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

class FilesTest : public ScratchDirectoryTest {
protected:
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

    WriteFile(log, "kept by another program\r\n");
    Append(log, "third\r\n");
    EXPECT_EQ(ReadFile(log), "kept by another program\r\nthird\r\n");
}

TEST_F(FilesTest, ALogInAMissingDirectoryCannotBeOpened)
{
    EXPECT_EQ(OpenByPath(PathOf("gone/VeskNT.log"), FileUse::Log), kNoFile);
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
    EXPECT_FALSE(RenameByPath(log, renamed));
    EXPECT_TRUE(PlatformErrorMeansMissing(PlatformLastError()));

    EXPECT_TRUE(RemoveByPath(renamed));
    EXPECT_FALSE(std::filesystem::exists(renamed));
    EXPECT_FALSE(RemoveByPath(renamed));
}

TEST_F(FilesTest, TheTableIsReadWholeWithRoomToGrow)
{
    const std::string table = PathOf("VeskNT.tab");
    const std::string content = "0 * * * a\r\n# comment\n*/5 * * * \"b c\"";
    WriteFile(table, content);
    TrustVerdict verdict;
    FileHandle file = OpenByPath(table, FileUse::Table, &verdict);
    ASSERT_NE(file, kNoFile);
    EXPECT_EQ(verdict.trust, Trust::Trusted) << verdict.account;
    uint64_t size = 0;
    ASSERT_TRUE(PlatformGetFileSize(file, &size));
    EXPECT_EQ(size, content.size());
    std::string buffer(static_cast<size_t>(size) + 1024, '\0');
    size_t length = 0;
    ASSERT_TRUE(PlatformReadFile(file, buffer.data(), buffer.size(), &length));
    PlatformCloseFile(file);
    EXPECT_EQ(buffer.substr(0, length), content);
}

TEST_F(FilesTest, AMissingTableCannotBeOpened)
{
    TrustVerdict verdict;
    EXPECT_EQ(OpenByPath(PathOf("VeskNT.tab"), FileUse::Table, &verdict), kNoFile);
    EXPECT_EQ(verdict.trust, Trust::Unopened);
    EXPECT_TRUE(PlatformErrorMeansMissing(verdict.error)) << verdict.error;
}

TEST_F(FilesTest, TheProgramDirectoryHoldsTheProgram)
{
    char directory[512];
    ASSERT_TRUE(PlatformProgramDirectory(directory, sizeof directory));
    std::string text = directory;
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.back() == '/' || text.back() == '\\') << text;
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::exists(text + "platform_tests.exe")) << text;
#else
    EXPECT_TRUE(std::filesystem::exists(text + "platform_tests")) << text;
#endif
    char tooSmall[4];
    EXPECT_FALSE(PlatformProgramDirectory(tooSmall, sizeof tooSmall));
}

}  // namespace

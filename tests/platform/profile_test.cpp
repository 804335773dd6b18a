// The settings file as the platform's profile reader reads it. On Windows
// these cases check what the scheduler relies on of the system's reader;
// elsewhere they hold our reader to the same rules.
#include <string>
#include <vector>

#include "open_by_path.h"
#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

// The text in UTF-16 with its byte-order mark.
std::string Utf16(const std::string& ascii, bool bigEndian)
{
    std::string text = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        // Each character becomes a two-byte unit with a zero byte, which comes first in big-endian
        // order: R is 00 52 there and 52 00 otherwise. The braces make a string of the two listed
        // characters, zero included. This holds for ASCII alone.
        text += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return text;
}

// An empty value stands for a key not found as well as for one without a value, as the default
// that Read gives the reader is empty too.
struct ProfileCase {
    const char* name;
    std::string settings;
    const char* key;
    std::string value;
};

// One pair of like quotes around the whole value goes and no more: "a" "b" gives a" "b, and a "
// closed by ' stays. The first section of a name and the first key of a name in it count, so Run0
// in a second [Startup] is not found.
const std::vector<ProfileCase> kCases = {
    {"plain", "[Startup]\nRun0=cmd\n", "Run0", "cmd"},
    {"crlf", "[Startup]\r\nRun0=cmd\r\nRun1=two\r\n", "Run1", "two"},
    {"case of names", "[sTARTUP]\nrUN0=cmd\n", "Run0", "cmd"},
    {"blanks around", "  [Startup]  \n \t Run0 \t =  c:\\x.exe  a b \t \n", "Run0", "c:\\x.exe  a b"},
    {"double quotes", "[Startup]\nRun0=\"c:\\x.exe a\"\n", "Run0", "c:\\x.exe a"},
    {"single quotes", "[Startup]\nRun0='c:\\x.exe a'\n", "Run0", "c:\\x.exe a"},
    {"quotes that do not pair", "[Startup]\nRun0=\"c:\\x.exe a'\n", "Run0", "\"c:\\x.exe a'"},
    {"inner quotes", "[Startup]\nRun0=\"a\" \"b\"\n", "Run0", "a\" \"b"},
    {"semicolon after value", "[Startup]\nRun0=cmd ; note\n", "Run0", "cmd ; note"},
    {"commented key", "[Startup]\n;Run0=cmd\n", "Run0", ""},
    {"key without equals", "[Startup]\nRun0\n", "Run0", ""},
    {"empty value", "[Startup]\nRun0=\n", "Run0", ""},
    {"first of duplicates", "[Startup]\nRun0=first\nRun0=second\n", "Run0", "first"},
    {"second section of the name", "[Startup]\nRun1=x\n[Other]\n[Startup]\nRun0=late\n", "Run0", ""},
    {"other section", "[Other]\nRun0=cmd\n[Startup]\nRun1=x\n", "Run0", ""},
    {"other key", "[Startup]\nRun10=cmd\n", "Run1", ""},
    {"no section", "Run0=cmd\n", "Run0", ""},
    {"equals in value", "[Startup]\nRun0=a=b\n", "Run0", "a=b"},
    {"utf-8 mark", "\xEF\xBB\xBF[Startup]\r\nRun0=cmd /c a\r\n", "Run0", "cmd /c a"},
    {"utf-16 mark", Utf16("[Startup]\r\nRun0=c:\\x.exe a\r\n", false), "Run0", "c:\\x.exe a"},
    {"utf-16 big-endian mark", Utf16("[Startup]\r\nRun0=c:\\x.exe a\r\n", true), "Run0", "c:\\x.exe a"},
    {"utf-16 without its mark", Utf16("[Startup]\r\nRun0=c:\\x.exe a\r\n", false).substr(2), "Run0", ""},
};

class ProfileTest : public ScratchDirectoryTest {
protected:
    // One key of a settings file opened for it alone.
    static uint32_t Read(const std::string& path, const char* key, char (&value)[256])
    {
        SettingsHandle settings = 0;
        uint64_t size = 0;
        // The open has to succeed for a missing file too, as the test of none.ini comes through
        // here. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(PlatformOpenSettings(OpenByPath(path, FileUse::Settings), path.c_str(), 1 << 20, &settings, &size));
        uint32_t length = PlatformReadProfileString(settings, "Startup", key, "", value, sizeof value);
        PlatformCloseSettings(settings);
        return length;
    }
};

TEST_F(ProfileTest, ValuesAreFoundByTheProfileReadersRules)
{
    const std::string settings = PathOf("VeskNT.ini");
    for (const ProfileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteFile(settings, c.settings);
        // Filled beforehand, so that an empty value shows that the reader wrote to the buffer.
        char value[256] = "untouched";
        uint32_t length = Read(settings, c.key, value);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(length, c.value.size());
    }
}

TEST_F(ProfileTest, AMissingFileGivesTheDefault)
{
    char value[256] = "untouched";
    EXPECT_EQ(Read(PathOf("none.ini"), "Run0", value), 0u);
    EXPECT_STREQ(value, "");
}

TEST_F(ProfileTest, AValueLongerThanTheBufferIsCut)
{
    const std::string settings = PathOf("VeskNT.ini");
    WriteFile(settings, "[Startup]\nRun0=" + std::string(300, 'v') + "\n");
    char value[256];
    // 255 of the 300 characters fit beside the closing zero, and the length returned is that of
    // what was copied, not of the whole value.
    EXPECT_EQ(Read(settings, "Run0", value), 255u);
    EXPECT_EQ(std::string(value), std::string(255, 'v'));
}

TEST_F(ProfileTest, AFileOverTheLimitIsNotReadAndTellsItsSize)
{
    const std::string settings = PathOf("VeskNT.ini");
    WriteFile(settings, "[Startup]\nRun0=cmd\n" + std::string(2000, ';'));
    SettingsHandle handle = 0;
    uint64_t size = 0;
    EXPECT_FALSE(PlatformOpenSettings(OpenByPath(settings, FileUse::Settings), settings.c_str(), 1024, &handle, &size));
    // 10 bytes of section line, 9 of key line and 2000 semicolons. The size is told although the
    // open fails over the limit of 1024.
    EXPECT_EQ(size, 2019u);
    char value[256] = "untouched";
    // After the refused open the handle can still be read, giving the default, and is still
    // closed.
    EXPECT_EQ(PlatformReadProfileString(handle, "Startup", "Run0", "", value, sizeof value), 0u);
    EXPECT_STREQ(value, "");
    PlatformCloseSettings(handle);
}

// What the check lists as the keys of a section, to warn of those the
// scheduler ignores.
TEST_F(ProfileTest, KeyNamesAreThoseOfTheFirstSectionOfTheNameInTheirOrder)
{
    const std::string settings = PathOf("VeskNT.ini");
    WriteFile(settings, "[Other]\nX=1\n[jobs]\n  LogEnd  = 1\n;Note=x\nRetries=3\nnovalue\nLogEnd=0\n"
                        "[Other]\nY=1\n[Jobs]\nLate=1\n");
    SettingsHandle handle = 0;
    uint64_t size = 0;
    ASSERT_TRUE(PlatformOpenSettings(OpenByPath(settings, FileUse::Settings), settings.c_str(), 1024, &handle, &size));
    char names[64];
    uint32_t length = PlatformReadProfileKeyNames(handle, "Jobs", names, sizeof names);
    // The section is found whatever its case; the comment and the key without = are left out, and
    // the double LogEnd stays. The names take 7, 8 and 7 bytes with their zeros, 22 in all; length
    // + 1 takes in the zero that ends the list as the 23rd.
    EXPECT_EQ(std::string(names, length + 1), std::string("LogEnd\0Retries\0LogEnd\0", 23));
    // Twelve bytes hold LogEnd and its zero but not Retries after it, which would need 15.
    char cut[12];
    length = PlatformReadProfileKeyNames(handle, "Jobs", cut, sizeof cut);
    EXPECT_EQ(cut[length], '\0');  // the list ends within the buffer, however cut
    EXPECT_EQ(PlatformReadProfileKeyNames(handle, "None", names, sizeof names), 0u);
    EXPECT_EQ(names[0], '\0');
    PlatformCloseSettings(handle);
}

#ifndef _WIN32
TEST_F(ProfileTest, OurReaderReadsTheFileOnceAtTheOpen)
{
    const std::string settings = PathOf("VeskNT.ini");
    WriteFile(settings, "[Startup]\nRun0=first\n");
    SettingsHandle handle = 0;
    uint64_t size = 0;
    ASSERT_TRUE(PlatformOpenSettings(OpenByPath(settings, FileUse::Settings), settings.c_str(), 1024, &handle, &size));
    // Rewritten between the open and the reads: the handle still gives the old Run0, five
    // characters long, and knows no Run1.
    WriteFile(settings, "[Startup]\nRun0=changed\nRun1=added\n");
    char value[256];
    EXPECT_EQ(PlatformReadProfileString(handle, "Startup", "Run0", "", value, sizeof value), 5u);
    EXPECT_STREQ(value, "first");
    EXPECT_EQ(PlatformReadProfileString(handle, "Startup", "Run1", "", value, sizeof value), 0u);
    PlatformCloseSettings(handle);
}
#endif

}  // namespace

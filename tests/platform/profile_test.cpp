// The settings file as the platform's profile reader reads it. On Windows
// these cases check what the scheduler relies on of the system's reader;
// elsewhere they hold our reader to the same rules.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

struct ProfileCase {
    const char* name;
    std::string settings;
    const char* key;
    std::string value;
};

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
};

class ProfileTest : public ScratchDirectoryTest {};

TEST_F(ProfileTest, ValuesAreFoundByTheProfileReadersRules)
{
    const std::string settings = PathOf("VeskNT.ini");
    for (const ProfileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteFile(settings, c.settings);
        char value[256] = "untouched";
        uint32_t length = PlatformReadProfileString("Startup", c.key, "", value, sizeof value, settings.c_str());
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(length, c.value.size());
    }
}

TEST_F(ProfileTest, AMissingFileGivesTheDefault)
{
    char value[256] = "untouched";
    EXPECT_EQ(PlatformReadProfileString("Startup", "Run0", "", value, sizeof value, PathOf("none.ini").c_str()), 0u);
    EXPECT_STREQ(value, "");
}

TEST_F(ProfileTest, AValueLongerThanTheBufferIsCut)
{
    const std::string settings = PathOf("VeskNT.ini");
    WriteFile(settings, "[Startup]\nRun0=" + std::string(300, 'v') + "\n");
    char value[256];
    EXPECT_EQ(PlatformReadProfileString("Startup", "Run0", "", value, sizeof value, settings.c_str()), 255u);
    EXPECT_EQ(std::string(value), std::string(255, 'v'));
}

}  // namespace

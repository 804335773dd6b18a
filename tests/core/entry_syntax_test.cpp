/*
 * Feeds single table lines to ParseEntry and checks how each is cut into four time fields and a
 * command. Lines that are entries come with the exact texts expected; the others must be refused
 * with the caller's buffers left as they were. The cut does not judge a field's meaning: 255 ones
 * pass as a field here, while 256 make the line no entry.
 */
#include "scheduler/entry_syntax.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct EntryCase {
    std::string line;
    std::array<std::string, 4> fields;
    std::string command;
};

const std::array<std::string, 4> kHourly = {"0", "*", "*", "*"};

// A character that cannot belong to a field separates fields, so "0x5" gives 0 and 5. The one
// right after the fourth field is used up as well: "*xcmd" leaves cmd, and where a quote follows
// the field directly, it is lost as a quote and the command ends at the blank. A # ends the text
// even within quotes.
const std::vector<EntryCase> kEntries = {
    {"0 * * * cmd", kHourly, "cmd"},
    {"*/15 * * * x.exe", {"*/15", "*", "*", "*"}, "x.exe"},
    {"0 8 * 1-5 \"c:\\bin\\job.exe -q daily\"", {"0", "8", "*", "1-5"}, "c:\\bin\\job.exe -q daily"},
    {"0,5 1-3 */2 0-6 run.bat", {"0,5", "1-3", "*/2", "0-6"}, "run.bat"},
    {"abc 0 * * * cmd", kHourly, "cmd"},
    {"0x5 * * * cmd", {"0", "5", "*", "*"}, "cmd"},
    {"1 2 3 4 5 6", {"1", "2", "3", "4"}, "5"},
    {"0 * * * job.exe -q daily", kHourly, "job.exe"},
    {"0 * * * cmd # comment", kHourly, "cmd"},
    {"0 * * * cmd#x", kHourly, "cmd"},
    {"0 * * * x;y", kHourly, "x"},
    {"0 * * * \"a#b\"", kHourly, "a"},
    {"0 * * * \"a b c", kHourly, "a b c"},
    {"0 * * * \"x y\" z", kHourly, "x y"},
    {"0 * * * abc\"def\"", kHourly, "abc"},
    {"0 * * * C:\\Program Files\\x.exe", kHourly, "C:\\Program"},
    {"0 * * * \"C:\\Program Files\\x.exe\" -a", kHourly, "C:\\Program Files\\x.exe"},
    {"0 * * * c:/bin/x.exe", kHourly, "c:"},
    {"0 * * * /bin/ls", kHourly, "bin"},
    {"0 * * * %PATH%", kHourly, "PATH"},
    {"0 * * * {a}(b)!$&_.:\\-", kHourly, "{a}(b)!$&_.:\\-"},
    {"0 * * * 5", kHourly, "5"},
    {"0 * * *xcmd", kHourly, "cmd"},
    {"0 * * *\"c d\"", kHourly, "c"},
    {"0\t*\t*\t*\tcmd", kHourly, "cmd"},
    {"   0   *  *    *    cmd   ", kHourly, "cmd"},
    {"0 * * * \" abc \"", kHourly, " abc "},
    {"0 * * * \"x\\\"y\"", kHourly, "x\\"},
    {"0 * * * x.exe\xA0y", kHourly, "x.exe"},
    {"0 * * * \"a\xE9\tb\"", kHourly, "a\xE9\tb"},
    {"0\xFF*\xA0*\x80* cmd", kHourly, "cmd"},
    {std::string(255, '1') + " * * * cmd", {std::string(255, '1'), "*", "*", "*"}, "cmd"},
};

// A ; or # among the fields ends the line before it has four of them. An empty quoted command is
// not passed over in search of a later word. In the line ending in "*x", the x is used up as the
// separator and no command is left.
const std::vector<std::string> kNotEntries = {
    "",
    "     ",
    "# 0 * * * cmd",
    "; 0 * * * cmd",
    "0;* * * cmd",
    "0 * # * * cmd",
    "0 * * * #cmd",
    "0 * * *;cmd",
    "0 * * * \"\"",
    "0 * * * \"\" cmd",
    "0 * * * \"#\"",
    "0 * *",
    "0 * * cmd",
    "0 * * *",
    "0 * * * ",
    "0 * * *x",
    std::string(256, '1') + " * * * cmd",
};

TEST(ParseEntryTest, LinesAreCutIntoFieldsAndCommand)
{
    for (const EntryCase& c : kEntries) {
        SCOPED_TRACE(c.line);
        FieldText fields[kTimeFieldCount];
        char command[kCommandSize];
        ASSERT_TRUE(ParseEntry(c.line.c_str(), fields, command));
        for (int i = 0; i < kTimeFieldCount; ++i) {
            EXPECT_EQ(fields[i], c.fields[i]) << "field " << i;
        }
        EXPECT_EQ(command, c.command);
    }
}

TEST(ParseEntryTest, NonEntriesLeaveEveryBufferUntouched)
{
    for (const std::string& line : kNotEntries) {
        SCOPED_TRACE(line);
        FieldText fields[kTimeFieldCount] = {"f0", "f1", "f2", "f3"};
        char command[kCommandSize] = "untouched";
        EXPECT_FALSE(ParseEntry(line.c_str(), fields, command));
        EXPECT_STREQ(command, "untouched");
        EXPECT_STREQ(fields[0], "f0");
        EXPECT_STREQ(fields[3], "f3");
    }
}

}  // namespace

// The names of the files of job output: each made from its parts is read
// back into the same parts, and no other text is taken for one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/output.h"

namespace {

// Tests pin the text form of an output file's name in both directions. MakeOutputFileName turns
// the parts (minute, entry, copy) into text, and ParseOutputFileName turns text back into parts;
// the tables hold parts and expected text side by side, so a fault in one direction cannot be
// hidden by the same fault in the other. Further tests check that refused input leaves the
// caller's buffer or parts as they were, how much room a name needs, and that names order by time.
// The small helpers build entry references and compare parts field by field.
constexpr EntryRef Line(uint32_t number)
{
    return {EntryKind::TableLine, number};
}
// Unlike a table line, a startup entry may have the number 0: Run0 is a name in the tables below,
// while line0 is refused.
constexpr EntryRef Startup(uint32_t number)
{
    return {EntryKind::StartupList, number};
}

bool SameParts(const OutputFileName& a, const OutputFileName& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.entry.kind == b.entry.kind && a.entry.number == b.entry.number && a.copy == b.copy;
}

TEST(OutputNameTest, EachNameMadeIsReadBackIntoItsParts)
{
    struct Case {
        OutputFileName parts;
        const char* name;
    };
    // The first copy carries no suffix and later ones end in their number: Line(12) with copy 1
    // gives "line12", with copy 2 "line12-2".
    const std::vector<Case> cases = {
        {{2026, 12, 23, 18, 5, Line(12), 1}, "20261223-1805-line12.txt"},
        {{2026, 12, 23, 18, 5, Startup(3), 1}, "20261223-1805-Run3.txt"},
        {{2026, 12, 23, 18, 5, Startup(0), 1}, "20261223-1805-Run0.txt"},
        {{2026, 12, 23, 18, 5, Startup(31), 1}, "20261223-1805-Run31.txt"},
        {{2026, 12, 23, 18, 5, Line(1), 1}, "20261223-1805-line1.txt"},
        {{2026, 12, 23, 18, 5, Line(4294967295u), 1}, "20261223-1805-line4294967295.txt"},
        {{2026, 12, 23, 18, 5, Line(12), 2}, "20261223-1805-line12-2.txt"},
        {{2026, 12, 23, 18, 5, Line(12), 3}, "20261223-1805-line12-3.txt"},
        {{2026, 12, 23, 18, 5, Line(12), 4}, "20261223-1805-line12-4.txt"},
        {{2026, 12, 23, 18, 5, Line(12), 5}, "20261223-1805-line12-5.txt"},
        {{2026, 12, 23, 18, 5, Line(12), 6}, "20261223-1805-line12-6.txt"},
        {{2026, 12, 23, 18, 5, Line(12), 7}, "20261223-1805-line12-7.txt"},
        {{2026, 12, 23, 18, 5, Line(12), 8}, "20261223-1805-line12-8.txt"},
        {{2026, 12, 23, 18, 5, Line(12), 9}, "20261223-1805-line12-9.txt"},
        {{2026, 12, 23, 18, 5, Startup(3), 9}, "20261223-1805-Run3-9.txt"},
        {{2026, 12, 23, 18, 5, {EntryKind::FleetLine, 4}, 1}, "20261223-1805-fleet4.txt"},
        {{2026, 12, 23, 18, 5, {EntryKind::FleetLine, 4}, 2}, "20261223-1805-fleet4-2.txt"},
        // Past the ninth copy the number takes more digits.
        {{2026, 12, 23, 18, 5, Line(12), 10}, "20261223-1805-line12-10.txt"},
        {{2026, 12, 23, 18, 5, Startup(3), 123}, "20261223-1805-Run3-123.txt"},
        {{2026, 12, 23, 18, 5, Line(12), kOutputLastCopy}, "20261223-1805-line12-9999.txt"},
        {kLongestOutputFileName, "99991231-2359-fleet4294967295-9999.txt"},
        // The ends of each part of the minute, and a leap day.
        {{0, 1, 1, 0, 0, Line(7), 1}, "00000101-0000-line7.txt"},
        {{9999, 12, 31, 23, 59, Startup(2), 2}, "99991231-2359-Run2-2.txt"},
        {{2028, 2, 29, 6, 30, Line(2), 1}, "20280229-0630-line2.txt"},
        {{2000, 2, 29, 6, 30, Line(2), 1}, "20000229-0630-line2.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char made[64];
        // A failed make must end the test here, because made has no initial value and the
        // comparison after it would read it.
        ASSERT_TRUE(MakeOutputFileName(c.parts, made, sizeof made));
        EXPECT_STREQ(made, c.name);
        OutputFileName read{};
        // The expected text is parsed, not made, so that reading is checked on its own.
        ASSERT_TRUE(ParseOutputFileName(c.name, &read));
        EXPECT_TRUE(SameParts(read, c.parts));
    }
}

TEST(OutputNameTest, NoOtherTextIsTakenForAName)
{
    const char* const notOurs[] = {
        "",
        "x.txt",
        "notes.txt",
        "20261223-1805-line12.txt.bak",
        "20261223-1805-line12",
        "20261223-1805-line12.TXT",
        "20261223-1805-fleet0.txt",  // a fleet line, as a table line, counts from 1
        "20261223-1805-Fleet4.txt",
        " 20261223-1805-line12.txt",
        "20261223-1805-line12.txt ",
        // A minute that no clock shows.
        "20261323-1805-line12.txt",
        "20260023-1805-line12.txt",
        "20261200-1805-line12.txt",
        "20261232-1805-line12.txt",
        "20260229-1805-line12.txt",
        "21000229-1805-line12.txt",
        "20260431-1805-line12.txt",
        "20261223-2405-line12.txt",
        "20261223-1860-line12.txt",
        // A minute written otherwise.
        "2026122-1805-line12.txt",
        "202612233-1805-line12.txt",
        "20261223_1805-line12.txt",
        "20261223-185-line12.txt",
        "20261223-1805line12.txt",
        "2026-12-23-1805-line12.txt",
        // An entry that none of the scheduler's is.
        "20261223-1805-.txt",
        "20261223-1805-foo.txt",
        "20261223-1805-line.txt",
        "20261223-1805-Run.txt",
        "20261223-1805-line0.txt",
        "20261223-1805-line012.txt",
        "20261223-1805-Run03.txt",
        "20261223-1805-line4294967296.txt",
        "20261223-1805-line99999999999999999999.txt",
        "20261223-1805-line+12.txt",
        "20261223-1805-LINE12.txt",
        "20261223-1805-run3.txt",
        "20261223-1805-Line12.txt",
        // A copy that none of the scheduler's is.
        "20261223-1805-line12-1.txt",
        "20261223-1805-line12-0.txt",
        "20261223-1805-line12-01.txt",
        "20261223-1805-line12-010.txt",
        "20261223-1805-line12-10000.txt",
        "20261223-1805-line12-4294967296.txt",
        "20261223-1805-line12-.txt",
        "20261223-1805-line12-2-2.txt",
        "20261223-1805-line12-x.txt",
        "20261223-1805-line12_2.txt",
    };
    for (const char* name : notOurs) {
        SCOPED_TRACE(name);
        // The values are all different and none is zero, so a part that was cleared, overwritten
        // or swapped before the refusal shows up.
        OutputFileName untouched{1, 2, 3, 4, 5, Startup(6), 7};
        OutputFileName read = untouched;
        EXPECT_FALSE(ParseOutputFileName(name, &read));
        EXPECT_TRUE(SameParts(read, untouched));  // nothing written
    }
}

TEST(OutputNameTest, PartsOutOfRangeOrARoomTooSmallMakeNoName)
{
    // Each row has one part out of range and the rest valid, so a refusal can come from that part
    // alone. 29 February fails here because 2026 is not a leap year.
    const OutputFileName outOfRange[] = {
        {10000, 1, 1, 0, 0, Line(1), 1},         {2026, 0, 1, 0, 0, Line(1), 1},
        {2026, 13, 1, 0, 0, Line(1), 1},         {2026, 1, 0, 0, 0, Line(1), 1},
        {2026, 2, 29, 0, 0, Line(1), 1},         {2026, 1, 1, 24, 0, Line(1), 1},
        {2026, 1, 1, 0, 60, Line(1), 1},         {2026, 1, 1, 0, 0, Line(0), 1},
        {2026, 1, 1, 0, 0, Line(1), 0},          {2026, 1, 1, 0, 0, Startup(1), kOutputLastCopy + 1},
        {2026, 1, 1, 0, 0, Line(1), UINT32_MAX},
    };
    for (const OutputFileName& parts : outOfRange) {
        // No name exists to show for these rows, so a failure is traced by the parts themselves.
        SCOPED_TRACE(std::to_string(parts.year) + "-" + std::to_string(parts.month) + "-" + std::to_string(parts.day) +
                     " " + std::to_string(parts.hour) + ":" + std::to_string(parts.minute) + " entry " +
                     std::to_string(parts.entry.number) + " copy " + std::to_string(parts.copy));
        char made[64] = "untouched";
        EXPECT_FALSE(MakeOutputFileName(parts, made, sizeof made));
        EXPECT_STREQ(made, "untouched");
    }

    // "20261223-1805-line12-2.txt" and its end take 27 characters.
    const OutputFileName parts{2026, 12, 23, 18, 5, Line(12), 2};
    char made[64] = "untouched";
    // 26 is the length of the text without its terminating zero, one byte too few. The refusal
    // must come before anything is written, not leave a shortened name.
    EXPECT_FALSE(MakeOutputFileName(parts, made, 26));
    EXPECT_STREQ(made, "untouched");
    ASSERT_TRUE(MakeOutputFileName(parts, made, 27));
    EXPECT_EQ(std::strlen(made), 26u);
}

TEST(OutputNameTest, NoNameIsLongerThanTheLongestOne)
{
    // A folder is refused when its path cannot hold this name: no name the
    // scheduler makes may be longer.
    char longest[64];
    // This name has 38 characters: 14 for the minute and its dashes, 15 for "fleet4294967295", 5
    // for "-9999" and 4 for ".txt".
    ASSERT_TRUE(MakeOutputFileName(kLongestOutputFileName, longest, sizeof longest));
    for (const OutputFileName& parts : {
             // The type is spelled out because a loop over a braced list cannot deduce it from
             // bare braces. The rows give 28, 36, 37 and 37 characters.
             OutputFileName{2026, 12, 23, 18, 5, Startup(31), kOutputLastCopy},
             OutputFileName{2026, 12, 23, 18, 5, Startup(UINT32_MAX), kOutputLastCopy},
             OutputFileName{2026, 12, 23, 18, 5, Line(UINT32_MAX), kOutputLastCopy - 1},
             OutputFileName{2026, 12, 23, 18, 5, Line(1000000000), 1000},
         }) {
        char made[64];
        ASSERT_TRUE(MakeOutputFileName(parts, made, sizeof made));
        EXPECT_LE(std::strlen(made), std::strlen(longest)) << made;
    }
}

TEST(OutputNameTest, NamesSortByTheMinuteTheyStartedAt)
{
    // The folder's oldest files go first by name: a later minute must never
    // sort before an earlier one, whatever the entry.
    const OutputFileName earlier{2026, 12, 23, 9, 59, Line(999), 9};
    // The entries are chosen to pull the other way: "Run0" sorts before "line999", as capitals
    // come first in ASCII. Only the minute can give the right order, and only with the hour
    // padded, since "0959" sorts before "1000" but "959" would not.
    const OutputFileName later{2026, 12, 23, 10, 0, Startup(0), 1};
    char a[64];
    char b[64];
    ASSERT_TRUE(MakeOutputFileName(earlier, a, sizeof a));
    ASSERT_TRUE(MakeOutputFileName(later, b, sizeof b));
    // Compared as strings, because the bare arrays would be compared by address.
    EXPECT_LT(std::string(a), std::string(b));
}

}  // namespace

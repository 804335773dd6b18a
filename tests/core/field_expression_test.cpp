/*
 * Checks how the text of one time field becomes a list of ranges and a step, and which values it
 * then matches. Each valid text goes through ParseField for its parsed form and through
 * FieldMatches for the values 0 to 59, so the two cannot drift apart unseen. Invalid texts must
 * fail in both. The fixture supplies the log, which has to stay empty either way.
 */
#include "scheduler/field_expression.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "scheduler/scheduler_limits.h"
#include "scheduler_fixture.h"

// Lets googletest print a failing range as "1-5" rather than as raw bytes. It stands outside the
// unnamed namespace so that lookup through FieldRange can find it.
std::ostream& operator<<(std::ostream& out, const FieldRange& range)
{
    return out << range.low << "-" << range.high;
}

namespace {

using Matches = std::function<bool(int)>;

struct ValidCase {
    const char* text;
    std::vector<FieldRange> ranges;
    int32_t step;
    Matches matches;  // over the values 0 to 59
};

// The list is captured by value because the returned function outlives the argument.
Matches Only(std::vector<int> values)
{
    return [values](int v) { return std::find(values.begin(), values.end(), v) != values.end(); };
}
Matches Between(int low, int high)
{
    return [low, high](int v) { return v >= low && v <= high; };
}
const Matches kAll = [](int) { return true; };
const Matches kNone = [](int) { return false; };
// The range that a * is parsed into; its upper end lies far above the values tried here.
constexpr FieldRange kAny{0, 65535};

const std::vector<ValidCase> kValidCases = {
    {"5", {{5, 5}}, 1, Only({5})},
    {"1-5", {{1, 5}}, 1, Between(1, 5)},
    {"5-", {{5, 5}}, 1, Only({5})},
    {"5--6", {{5, 6}}, 1, Only({5, 6})},
    {",,5", {{5, 5}}, 1, Only({5})},
    {"5,", {{5, 5}}, 1, Only({5})},
    {"0,,,,1", {{0, 0}, {1, 1}}, 1, Only({0, 1})},
    {"1-2,3", {{1, 2}, {3, 3}}, 1, Between(1, 3)},
    {"007", {{7, 7}}, 1, Only({7})},
    {"75", {{75, 75}}, 1, kNone},
    {"0-0", {{0, 0}}, 1, Only({0})},
    {"*", {kAny}, 1, kAll},
    {"*/15", {kAny}, 15, Only({0, 15, 30, 45})},
    {"*15", {kAny}, 15, Only({0, 15, 30, 45})},
    {"*//15", {kAny}, 15, Only({0, 15, 30, 45})},
    {"0-59/15", {{0, 59}}, 15, Only({0, 15, 30, 45})},
    {"1-5/2", {{1, 5}}, 2, Only({2, 4})},
    {"1,2-3/2", {{1, 1}, {2, 3}}, 2, Only({2})},
    {"1-10/3", {{1, 10}}, 3, Only({3, 6, 9})},
    {"22-2", {{22, 2}}, 1, [](int v) { return v <= 2 || v >= 22; }},
    {"5-1", {{5, 1}}, 1, [](int v) { return v <= 1 || v >= 5; }},
    {"59-0", {{59, 0}}, 1, Only({0, 59})},
    {"10-3/2", {{10, 3}}, 2, [](int v) { return v % 2 == 0 && (v <= 3 || v >= 10); }},
    {"1-5,*/10", {{1, 5}, kAny}, 10, Only({0, 10, 20, 30, 40, 50})},
    {"1,*", {{1, 1}, kAny}, 1, kAll},
    {"1-2*", {{1, 2}, kAny}, 1, kAll},
    {"*/15,3", {kAny}, 15, Only({0, 15, 30, 45})},
    {"1-5/2,7", {{1, 5}}, 2, Only({2, 4})},
    {"5,/2", {{5, 5}}, 2, kNone},
    {"5-5/2", {{5, 5}}, 2, kNone},
    {"*/", {kAny}, 1, kAll},
    {"1-5/", {{1, 5}}, 1, Between(1, 5)},
    {"/5", {}, 5, kNone},
    {",", {}, 1, kNone},
    // Numbers past the signed 32-bit range are held at its top, which no time
    // value reaches.
    {"2147483648", {{2147483647, 2147483647}}, 1, kNone},
    {"0-99999999999999999999", {{0, 2147483647}}, 1, kAll},
    {"*/4294967296", {kAny}, 2147483647, Only({0})},
    // 63 digits make one number; a 64th begins the next one.
    {"000000000000000000000000000000000000000000000000000000000000005", {{5, 5}}, 1, Only({5})},
    {"0000000000000000000000000000000000000000000000000000000000000005", {{0, 5}}, 1, Between(0, 5)},
};

class FieldExpressionTest : public SchedulerTest {};

TEST_F(FieldExpressionTest, ValidTextsYieldTheirRangesStepAndMatches)
{
    for (const ValidCase& c : kValidCases) {
        SCOPED_TRACE(c.text);
        FieldRange ranges[kMaxFieldRanges];
        // Starts at -1 so that a count never written cannot pass for the 0 that "," and "/5" must
        // give.
        int count = -1;
        int32_t step = 1;
        ASSERT_TRUE(ParseField(c.text, ranges, &count, &step));
        EXPECT_EQ(std::vector<FieldRange>(ranges, ranges + count), c.ranges);
        EXPECT_EQ(step, c.step);
        for (int value = 0; value < 60; ++value) {
            EXPECT_EQ(FieldMatches(c.text, value), c.matches(value) ? FieldMatch::Match : FieldMatch::NoMatch)
                << "value " << value;
        }
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(FieldExpressionTest, InvalidTextsAreInvalidForEveryValue)
{
    // A step needs a range, a * or a comma before it, so "5/2" is invalid although "5,/2" is not.
    // After a * no further range may follow. With 64 ones the last digit begins a second number,
    // so the "-3" would be a third, as in "1-2-3".
    const std::vector<std::string> invalid = {
        "5/2",
        "5-/2",
        "-5",
        "-",
        "*,1",
        "**",
        "*-",
        "1-*",
        "1-2-3",
        "1-5-",
        "1/",
        "12*",
        std::string(64, '1') + "-3",
        // A step of 0 would divide by zero.
        "*/0",
        "1-5/0",
        "/0",
        "*/00",
    };
    for (const std::string& text : invalid) {
        SCOPED_TRACE(text);
        FieldRange ranges[kMaxFieldRanges];
        int count = 0;
        int32_t step = 1;
        EXPECT_FALSE(ParseField(text.c_str(), ranges, &count, &step));

        for (int value = 0; value < 60; ++value) {
            EXPECT_EQ(FieldMatches(text.c_str(), value), FieldMatch::Invalid);
        }
    }
    EXPECT_EQ(Log(), "");  // the entry that holds the field reports it
}

TEST_F(FieldExpressionTest, MoreRangesThanTheListHoldsAreInvalidNotWrittenPastIt)
{
    std::string text;
    // The loop runs once more than the list has room for, giving one range too many.
    for (int i = 0; i <= kMaxFieldRanges; ++i) {
        text += "1,";
    }
    FieldRange ranges[kMaxFieldRanges];
    int count = 0;
    int32_t step = 1;
    EXPECT_FALSE(ParseField(text.c_str(), ranges, &count, &step));
    // Cuts the last "1,". The comma that now ends the text adds no range, as in "5,".
    text.resize(text.size() - 2);  // exactly kMaxFieldRanges ranges fit
    EXPECT_TRUE(ParseField(text.c_str(), ranges, &count, &step));
    EXPECT_EQ(count, kMaxFieldRanges);
}

TEST_F(FieldExpressionTest, DayOfWeekSundayAndSaturdayButNeverSeven)
{
    EXPECT_EQ(FieldMatches("0,6", 0), FieldMatch::Match);
    EXPECT_EQ(FieldMatches("0,6", 6), FieldMatch::Match);
    EXPECT_EQ(FieldMatches("0,6", 3), FieldMatch::NoMatch);
    for (int day = 0; day < 7; ++day) {
        // A 7 is a valid number, so the answer is NoMatch and not Invalid, but it does not stand
        // for Sunday.
        EXPECT_EQ(FieldMatches("7", day), FieldMatch::NoMatch);
    }
}

}  // namespace

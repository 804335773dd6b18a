// Text in the system's code page, as the platform writes it: natively UTF-8
// whatever the locale; on Windows the ANSI code page, which Wine takes from
// the locale of each process (1252 under LC_ALL=C, as the tests run; 932
// under ja_JP, as CTest runs these once more), never with a character that
// only looks like the one written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// What one text becomes in one code page; `exact` false with the code
// page's default character where the text holds one it lacks.
struct Written {
    std::string bytes;
    bool exact;
};

struct Case {
    const char* what;
    std::u16string text;
    Written utf8;
    Written ansi1252;
    Written ansi932;
};

const std::vector<Case> kCases = {
    {"ASCII", u"0 * * * cmd", {"0 * * * cmd", true}, {"0 * * * cmd", true}, {"0 * * * cmd", true}},
    {"nothing", u"", {"", true}, {"", true}, {"", true}},
    {"an accented letter", u"caf\u00E9", {"caf\xC3\xA9", true}, {"caf\xE9", true}, {"caf?", false}},
    {"the euro sign", u"\u20AC", {"\xE2\x82\xAC", true}, {"\x80", true}, {"?", false}},
    // A best fit would write 'a': no character stands in for another.
    {"a letter with only a best fit", u"\u0101", {"\xC4\x81", true}, {"?", false}, {"?", false}},
    {"Cyrillic", u"\u0416", {"\xD0\x96", true}, {"?", false}, {"\x84\x47", true}},
    {"Japanese", u"\u65E5\u672C", {"\xE6\x97\xA5\xE6\x9C\xAC", true}, {"??", false}, {"\x93\xFA\x96\x7B", true}},
    {"beyond the first plane", u"\U0001F600", {"\xF0\x9F\x98\x80", true}, {"??", false}, {"??", false}},
};

TEST(CodePageTest, ACharacterIsWrittenAsItselfOrNamedAsNotWritten)
{
    const std::string name = PlatformCodePageName();
    // A run that asks for a code page must have it, not skip the cases.
    if (const char* asked = std::getenv("VESK_CODE_PAGE")) {
        ASSERT_EQ(name, asked);
    }
    for (const Case& c : kCases) {
        const Written* expected = name == "UTF-8"                     ? &c.utf8
                                  : name == "the ANSI code page 1252" ? &c.ansi1252
                                  : name == "the ANSI code page 932"  ? &c.ansi932
                                                                      : nullptr;
        if (expected == nullptr) {
            GTEST_SKIP() << "no cases for " << name;
        }
        char out[kCodePagePieceUnits * kMaxCodePageBytesPerUnit];
        bool exact = false;
        size_t written = PlatformWriteInCodePage(c.text.data(), c.text.size(), out, &exact);
        EXPECT_EQ(std::string(out, written), expected->bytes) << c.what << " in " << name;
        EXPECT_EQ(exact, expected->exact) << c.what << " in " << name;
    }
}

TEST(CodePageTest, AWholePieceFitsTheRoomGivenForIt)
{
    // The most units at once, each of them as long as a unit gets there.
    std::u16string text(kCodePagePieceUnits, u'\u65E5');
    std::vector<char> out(kCodePagePieceUnits * kMaxCodePageBytesPerUnit + 1, '#');
    bool exact = false;
    size_t written = PlatformWriteInCodePage(text.data(), text.size(), out.data(), &exact);
    EXPECT_LE(written, kCodePagePieceUnits * kMaxCodePageBytesPerUnit);
    EXPECT_GE(written, kCodePagePieceUnits);
    EXPECT_EQ(out.back(), '#');
}

}  // namespace

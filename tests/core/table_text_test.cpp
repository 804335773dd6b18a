#include "scheduler/table_text.h"

#include <string>
#include <vector>

#include "scheduler_fixture.h"
#include "unicode_text.h"

namespace {

struct Converted {
    std::string text;
    std::vector<uint32_t> unconverted;
    uint64_t digest;
};

// The fake's code page is ISO 8859-1: é is the byte E9, 日 and 😀 are not in it.
Converted Convert(const std::string& content)
{
    ConvertedTable table;
    TableEncoding encoding = TableEncodingOf(content.data(), content.size());
    EXPECT_NE(encoding, TableEncoding::Ansi);
    EXPECT_TRUE(ConvertTableText(content.data(), content.size(), encoding, &table));
    Converted converted{std::string(table.text.data, table.length), table.unconverted, table.digest};
    ReleaseConvertedTable(&table);
    return converted;
}

TEST(TableTextTest, TheByteOrderMarkTellsTheEncodingAndNothingElseDoes)
{
    struct Case {
        std::string content;
        TableEncoding encoding;
    };
    const std::vector<Case> cases = {
        {"\xFF\xFE", TableEncoding::Utf16LittleEndian},
        {"\xFF\xFE"
         "0\0",
         TableEncoding::Utf16LittleEndian},
        {"\xFE\xFF", TableEncoding::Utf16BigEndian},
        {"\xEF\xBB\xBF", TableEncoding::Utf8},
        {"\xEF\xBB\xBF* * * * x", TableEncoding::Utf8},
        {"", TableEncoding::Ansi},
        {"\xFF", TableEncoding::Ansi},
        {"\xEF\xBB", TableEncoding::Ansi},
        {"\xFE\xFE", TableEncoding::Ansi},
        {"* * * * \xFF\xFE", TableEncoding::Ansi},  // a mark only counts at the start
        {"caf\xE9", TableEncoding::Ansi},
        {std::string("0\0 \0*\0", 6), TableEncoding::Ansi},  // UTF-16 without its mark is read as bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TableEncodingOf(c.content.data(), c.content.size()), c.encoding) << c.content;
    }
}

TEST(TableTextTest, EveryLineKeepsItsEndAndALineTheCodePageCannotHoldIsLeftEmpty)
{
    struct Case {
        const char* what;
        std::string content;
        std::string text;
        std::vector<uint32_t> unconverted;
    };
    const std::vector<Case> cases = {
        {"ASCII in UTF-16 LE, CR LF", Utf16Le(u"0 * * * a\r\n# b\r\n"), "0 * * * a\r\n# b\r\n", {}},
        {"ASCII in UTF-16 BE", Utf16Be(u"0 * * * a\r\n"), "0 * * * a\r\n", {}},
        {"ASCII after a UTF-8 mark", Utf8Bom("0 * * * a\n"), "0 * * * a\n", {}},
        {"a character the code page has",
         Utf16Le(u"0 * * * \"C:\\caf\u00E9.exe\"\r\n"),
         "0 * * * \"C:\\caf\xE9.exe\"\r\n",
         {}},
        {"the same in UTF-8", Utf8Bom("0 * * * \"C:\\caf\xC3\xA9.exe\"\n"), "0 * * * \"C:\\caf\xE9.exe\"\n", {}},
        {"one it lacks, between two lines that it holds",
         Utf16Le(u"0 * * * a\r\n0 * * * \"C:\\\u65E5\u672C.exe\"\r\n0 * * * c"),
         "0 * * * a\r\n\r\n0 * * * c",
         {2}},
        {"a character beyond the first plane", Utf16Le(u"0 * * * \"\U0001F600\"\n1 * * * b\n"), "\n1 * * * b\n", {1}},
        {"a comment it lacks stays a comment",
         Utf16Le(u"# \u65E5\u672C\r\n  ; \u65E5\r\n\u65E5 # x\r\n"),
         "# ??\r\n  ; ?\r\n? # x\r\n",
         {}},
        {"a comment character after a field is no comment", Utf16Le(u"5 # \u65E5\n"), "\n", {1}},
        {"a high surrogate without its low one", Utf16Le(u"0 * * * \"\xD800x\"\r\n0 * * * b"), "\r\n0 * * * b", {1}},
        {"a low surrogate by itself", Utf16Le(u"0 * * * a\r\n0 * * * \xDC00\r\n"), "0 * * * a\r\n\r\n", {2}},
        {"a high surrogate before a line end", Utf16Le(u"0 * * * \xD800\r\nb"), "\r\nb", {1}},
        {"a last odd byte", Utf16Le(u"0 * * * a\n0 * * * b") + "x", "0 * * * a\n", {2}},
        {"a malformed UTF-8 byte", Utf8Bom("0 * * * \"a\xC3(\"\n0 * * * b\n"), "\n0 * * * b\n", {1}},
        {"an overlong UTF-8 form", Utf8Bom("0 * * * \"\xC0\xAF\"\n"), "\n", {1}},
        {"a surrogate in UTF-8", Utf8Bom("0 * * * \"\xED\xA0\x80\"\n"), "\n", {1}},
        {"beyond U+10FFFF in UTF-8", Utf8Bom("0 * * * \"\xF4\x90\x80\x80\"\n"), "\n", {1}},
        {"a UTF-8 sequence cut by a line end", Utf8Bom("0 * * * \xE6\x97\n0 * * * b"), "\n0 * * * b", {1}},
        {"NUL stays", Utf16Le(std::u16string(u"a\0b\n", 4)), std::string("a\0b\n", 4), {}},
        {"nothing after the mark", Utf16Le(u""), "", {}},
        // Every CR and every LF ends a line, a CR LF one line end, as the scan
        // and the check count them: line 7 is the one after LF CR.
        {"line ends of every kind", Utf16Le(u"a\rb\nc\r\n\nd\n\r\u65E5\r\n"), "a\rb\nc\r\n\nd\n\r \r\n", {7}},
        // Left empty, it would make the CR before it and its LF one line end.
        {"after a CR of its own, ended by an LF", Utf16Le(u"a\r0 * * * \u65E5\nb\r\xD800\n"), "a\r \nb\r \n", {2, 4}},
    };
    for (const Case& c : cases) {
        Converted converted = Convert(c.content);
        EXPECT_EQ(converted.text, c.text) << c.what;
        EXPECT_EQ(converted.unconverted, c.unconverted) << c.what;
    }
}

TEST(TableTextTest, ALongLineIsWrittenWholeAcrossThePiecesItIsWrittenIn)
{
    // Longer than a piece, a character the code page lacks far into the
    // second line, and a pair of surrogates where a piece would end, which
    // is written as one character (one default character in a comment).
    std::u16string first = u"0 * * * \"" + std::u16string(kCodePagePieceUnits - 10, u'x') + u"\u00E9\"";
    std::u16string second = u"1 * * * \"" + std::u16string(kCodePagePieceUnits * 3, u'y') + u"\u65E5\"";
    std::u16string pair = u"#" + std::u16string(kCodePagePieceUnits - 2, u'z') + u"\U0001F600";
    Converted converted = Convert(Utf16Le(first + u"\r\n" + second + u"\r\n" + pair + u"\r\n3 * * * ok"));
    std::string expected = "0 * * * \"" + std::string(kCodePagePieceUnits - 10, 'x') + "\xE9\"\r\n\r\n#" +
                           std::string(kCodePagePieceUnits - 2, 'z') + "?\r\n3 * * * ok";
    EXPECT_EQ(converted.text, expected);
    EXPECT_EQ(converted.unconverted, (std::vector<uint32_t>{2}));
}

TEST(TableTextTest, TheDigestChangesWithTheLinesThatCannotBeWrittenAndWithNothingElse)
{
    const uint64_t bad = Convert(Utf16Le(u"0 * * * a\r\n0 * * * \u65E5\r\n")).digest;
    EXPECT_EQ(Convert(Utf16Le(u"0 * * * other\r\n0 * * * \u65E5\r\n")).digest, bad);        // another good line
    EXPECT_NE(Convert(Utf16Le(u"0 * * * a\r\n0 * * * \u672C\r\n")).digest, bad);            // another bad text
    EXPECT_NE(Convert(Utf16Le(u"0 * * * \u65E5\r\n0 * * * a\r\n")).digest, bad);            // another number
    EXPECT_NE(Convert(Utf16Le(u"0 * * * a\r\n0 * * * \u65E5\r\n\u65E5\r\n")).digest, bad);  // one more
}

TEST(TableTextTest, ACutReadEndsAtTheLastLineEndOfItsEncoding)
{
    struct Case {
        const char* what;
        std::string content;
        size_t length;
    };
    const std::vector<Case> cases = {
        {"ANSI", "a\nbc", 2},
        {"ANSI, a CR", "a\rb\r", 4},
        {"ANSI without a line end", "abc", 0},
        {"UTF-8", Utf8Bom("a\nb"), 5},
        {"UTF-8 without a line end", Utf8Bom("ab"), 3},
        {"UTF-16 LE", Utf16Le(u"a\r\nb"), 8},
        // A byte 0A or 0D of another unit is no line end: U+010A, U+0D0A.
        {"UTF-16 LE, 0A in a unit", Utf16Le(u"a\n\u010A\u0D0A"), 6},
        {"UTF-16 BE", Utf16Be(u"a\nb\u0A0D"), 6},
        {"UTF-16 with an odd last byte", Utf16Le(u"a\n") + "\n", 6},
        {"UTF-16 without a line end", Utf16Le(u"ab"), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LengthToLastLineEnd(c.content.data(), c.content.size()), c.length) << c.what;
    }
}

// What the scan makes of a table written in Unicode, in the fake's code page.
class UnicodeTableScanTest : public ScanTest {};

TEST_F(UnicodeTableScanTest, ItsLinesStartInTheCodePageAndOneThatCannotBeWrittenThereDoesNotStartAndIsSaidOnce)
{
    // As Windows PowerShell's `>` writes it: UTF-16 LE with its mark, CR LF.
    const std::string table =
        Utf16Le(u"# jobs\r\n15 * * * \"C:\\caf\u00E9.exe\"\r\n15 * * * \"C:\\\u65E5\u672C.exe\"\r\n"
                u"15 * * * after\r\n");
    Scan(table);
    Scan(table);  // the same lines: said once
    EXPECT_EQ(Commands(), (std::vector<std::string>{"C:\\caf\xE9.exe", "after", "C:\\caf\xE9.exe", "after"}));
    const std::string line3 = "22.12.2026 10:05:30 Line 3 of schedule table \"C:\\Vesk\\VeskNT.tab\" does not start: "
                              "its text cannot be written exactly in the code page ISO 8859-1.";
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{line3, "22.12.2026 10:05:30 Try to run task \"C:\\caf\xE9.exe\" - success.",
                                        "22.12.2026 10:05:30 Try to run task \"after\" - success.",
                                        "22.12.2026 10:05:30 Try to run task \"C:\\caf\xE9.exe\" - success.",
                                        "22.12.2026 10:05:30 Try to run task \"after\" - success."}));
}

TEST_F(UnicodeTableScanTest, TheLinesAreSaidAgainWhenTheyChangeAndAfterATableWithoutThem)
{
    auto said = [this] {
        std::vector<std::string> lines;
        for (const std::string& line : LogLines()) {
            if (line.find("does not start") != std::string::npos) {
                lines.push_back(line.substr(20, line.find(" of schedule") - 20));
            }
        }
        return lines;
    };
    Scan(Utf16Le(u"0 * * * \u65E5\r\n"));
    Scan(Utf16Le(u"0 * * * \u65E5\r\n# another line, the same one that cannot be written\r\n"));
    Scan(Utf16Le(u"# a line before it\r\n0 * * * \u65E5\r\n"));            // its number changed
    Scan(Utf16Le(u"# a line before it\r\n0 * * * \u672C\r\n"));            // its text changed
    Scan(Utf16Le(u"# a line before it\r\n0 * * * \u672C\r\n\u65E5\r\n"));  // one more
    Scan(Utf16Le(u"0 * * * \u65E5\r\n"));
    Scan("0 * * * ansi\r\n");  // a table without them, then the first again
    Scan(Utf16Le(u"0 * * * \u65E5\r\n"));
    Scan(Utf16Le(u"0 * * * fine\r\n"));
    Scan(Utf16Le(u"0 * * * \u65E5\r\n"));
    EXPECT_EQ(said(), (std::vector<std::string>{"Line 1", "Line 2", "Line 2", "Line 2", "Line 3", "Line 1", "Line 1",
                                                "Line 1"}));
}

TEST_F(UnicodeTableScanTest, ATableOfManyLinesThatCannotBeWrittenSaysTheFirstAndHowManyMore)
{
    std::u16string lines;
    for (size_t i = 0; i < kUnconvertedLinesSaid + 50; ++i) {
        lines += u"15 * * * \u65E5\r\n";
    }
    Scan(Utf16Le(lines + u"15 * * * last\r\n"));
    std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), kUnconvertedLinesSaid + 2);
    EXPECT_EQ(log[kUnconvertedLinesSaid - 1],
              "22.12.2026 10:05:30 Line " + std::to_string(kUnconvertedLinesSaid) +
                  " of schedule table \"C:\\Vesk\\VeskNT.tab\" does not start: its text "
                  "cannot be written exactly in the code page ISO 8859-1.");
    EXPECT_EQ(log[kUnconvertedLinesSaid], "22.12.2026 10:05:30 50 more lines of schedule table "
                                          "\"C:\\Vesk\\VeskNT.tab\" do not start, for the same reason.");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"last"}));
}

TEST_F(UnicodeTableScanTest, ATableThatGrowsWhileItIsReadLosesOnlyItsCutLineWhateverItsBytes)
{
    // More than the slack grows after the size was taken: the read stops
    // one byte past a line cut short whose last unit, U+0D0A, holds the
    // bytes of LF and CR. The read ends at the last line end of UTF-16, not
    // at a byte of that unit, and the cut line is neither started nor said.
    const std::u16string cut = u"15 * * * cut\u0D0A";
    const size_t readUnits = (kReadSlack + 1) / 2;  // of the growth, and one byte more
    std::u16string growth = u"#" + std::u16string(readUnits - cut.size() - 3, u'f') + u"\r\n" + cut;
    growth += u"xx\r\n15 * * * later\r\n";
    fake::GrowAfterSize(kTable, Utf16Le(growth).substr(2));
    Scan(Utf16Le(u"15 * * * first\r\n"));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"first"}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"22.12.2026 10:05:30 Try to run task \"first\" - success."}));
}

TEST_F(UnicodeTableScanTest, UtfEightAndBigEndianTablesRunAsWell)
{
    Scan(Utf8Bom("15 * * * \"C:\\caf\xC3\xA9.exe\"\n15 * * * \"\xE6\x97\xA5\"\n"));
    Scan(Utf16Be(u"15 * * * big\r\n"));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"C:\\caf\xE9.exe", "big"}));
    EXPECT_NE(Log().find("Line 2 of schedule table"), std::string::npos) << Log();
}

}  // namespace

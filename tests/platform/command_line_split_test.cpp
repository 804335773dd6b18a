/*
 * Runs a table of command lines through SplitCommandLine and compares the words, then calls it
 * with tight buffers to see it refuse. The caller supplies both the character storage and the word
 * array, so the helper copies the words into strings before its buffers go.
 */
#include "platform/windows_rules/command_line_split.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& line)
{
    std::vector<char> storage(2 * line.size() + 2);
    char* words[64];
    // The null end mark takes one of the 64 entries, so a line here may have 63 words at most.
    int count = SplitCommandLine(line.c_str(), storage.data(), storage.size(), words, 64);
    EXPECT_GE(count, 0) << line;
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
        result.emplace_back(words[i]);
    }
    // A refused line has no entry to look at, so nullptr stands in and only the check of the count
    // fails.
    EXPECT_EQ(count >= 0 ? words[count] : nullptr, nullptr);
    return result;
}

TEST(CommandLineSplitTest, WordsFollowTheWindowsRuntimeRules)
{
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    // In later words backslashes are special only before a quote: three and a quote give one
    // backslash and a plain quote, while those in a\b\\c all stay.
    const std::vector<Case> cases = {
        {"job", {"job"}},
        {"  job  -q \t daily ", {"job", "-q", "daily"}},
        {"\"C:\\Program Files\\x.exe\" -a", {"C:\\Program Files\\x.exe", "-a"}},
        {"C:\\dir\\x.exe", {"C:\\dir\\x.exe"}},
        // The program word: quotes only group, backslashes are plain.
        {"\"a\\\"b c", {"a\\b", "c"}},
        {"x\"y z\"w v", {"xy zw", "v"}},
        // Later words.
        {"p \"b c\" d", {"p", "b c", "d"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        {"p \"\"", {"p", ""}},
        {"p \"open end", {"p", "open end"}},
        {"p trailing\\", {"p", "trailing\\"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.line), c.words) << c.line;
    }
}

TEST(CommandLineSplitTest, WordsThatDoNotFitAreRefused)
{
    char storage[8];
    char* words[3];
    EXPECT_EQ(SplitCommandLine("a b", storage, sizeof storage, words, 3), 2);
    EXPECT_EQ(SplitCommandLine("a b c", storage, sizeof storage, words, 3), -1);  // no room for the end mark
    // Eight characters and their terminator need nine bytes, one more than the storage has.
    EXPECT_EQ(SplitCommandLine("abcdefgh", storage, sizeof storage, words, 3), -1);
}

}  // namespace

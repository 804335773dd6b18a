#include "framework/command_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The word that main would select, tried in main's order; "" for the help text.
std::string SelectedWord(const char* argument)
{
    for (const char* word : {kWordInstall, kWordRemove, kWordDebug, kWordStartService, kWordCheck}) {
        if (SelectsCommandWord(argument, word)) {
            return word;
        }
    }
    return "";
}

TEST(CommandWordsTest, TheWordOrTheWordBehindAnyOneCharacterWithoutRegardToAsciiCase)
{
    struct Case {
        const char* argument;
        const char* word;
    };
    const Case cases[] = {
        {"-install", "install"},
        {"-Install", "install"},
        {"/INSTALL", "install"},
        {"install", "install"},
        {"xinstall", "install"},
        {"--install", ""},
        {"-installx", ""},
        {"-inst", ""},
        {"-remove", "remove"},
        {"-DeBuG", "debug"},
        {"/debug", "debug"},
        {"-startservice", "startservice"},
        {"startservice", "startservice"},
        {"-StartService", "startservice"},
        {kStartServiceSwitch, "startservice"},  // as -install registers it
        {"-check", "check"},
        {"/CHECK", "check"},
        {"xcheck", "check"},
        {"-checks", ""},
        {"", ""},
        {"-help", ""},
        {"/?", ""},
        {"-?", ""},
        // A locale could fold this byte (a capital I with a dot) to i: here it stays itself.
        {"-\xDDnstall", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectedWord(c.argument), c.word) << "argument \"" << c.argument << "\"";
    }
}

}  // namespace

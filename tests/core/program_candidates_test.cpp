// The program of a Windows command line as CreateProcess would find it,
// against a set of files: which names are tried, in which order, and what
// is started.
#include "platform/windows_rules/program_candidates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The files there are, by the name looked up, with the path found; and the
// names looked up, in order.
struct Files {
    // Keyed by the name exactly as looked up, .exe included. The path may differ from it: cmd.exe
    // is found as C:\Windows\system32\cmd.exe.
    std::map<std::string, std::string> found;
    std::vector<std::string> tried;
};

// The lookup handed to ResolveWindowsProgram; `context` brings back the Files of the running test.
// On a miss `path` is left untouched.
bool Find(const char* name, char* path, size_t size, void* context)
{
    Files* files = static_cast<Files*>(context);
    // Noted before the lookup, so that names without a file show up in the order too.
    files->tried.push_back(name);
    auto file = files->found.find(name);
    if (file == files->found.end()) {
        return false;
    }
    std::snprintf(path, size, "%s", file->second.c_str());
    return true;
}

// One row: `line` and `files` go in, the rest is expected. `tried` holds the names looked up,
// misses included; `candidates` holds the paths found, in the same order.
struct Case {
    const char* name;
    std::string line;
    std::map<std::string, std::string> files;
    std::vector<std::string> tried;
    std::vector<std::string> candidates;
    std::string applicationName;  // "" when the line is started as it is
    // Equal to `line` unless the line is rebuilt; then it is the path found, in quotes, and what
    // followed the prefix.
    std::string startedLine;
};

const std::vector<Case> kCases = {
    {"a planted file before the program",
     "C:\\t\\my dir\\prog.exe arg1",
     {{"C:\\t\\my.exe", "C:\\t\\my.exe"}, {"C:\\t\\my dir\\prog.exe", "C:\\t\\my dir\\prog.exe"}},
     {"C:\\t\\my.exe", "C:\\t\\my dir\\prog.exe", "C:\\t\\my dir\\prog.exe arg1"},
     {"C:\\t\\my.exe", "C:\\t\\my dir\\prog.exe"},
     "",
     "C:\\t\\my dir\\prog.exe arg1"},
    {"the program alone, quoted in the line it starts with",
     "C:\\Program Files\\x.exe -q",
     {{"C:\\Program Files\\x.exe", "C:\\Program Files\\x.exe"}},
     {"C:\\Program.exe", "C:\\Program Files\\x.exe", "C:\\Program Files\\x.exe -q"},
     {"C:\\Program Files\\x.exe"},
     "C:\\Program Files\\x.exe",
     "\"C:\\Program Files\\x.exe\" -q"},
    {".exe for a last component without an extension, a dot in a directory does not count",
     "C:\\v1.2\\my tool\\run now",
     {{"C:\\v1.2\\my tool\\run.exe", "C:\\v1.2\\my tool\\run.exe"}},
     {"C:\\v1.2\\my.exe", "C:\\v1.2\\my tool\\run.exe", "C:\\v1.2\\my tool\\run now.exe"},
     {"C:\\v1.2\\my tool\\run.exe"},
     "C:\\v1.2\\my tool\\run.exe",
     "\"C:\\v1.2\\my tool\\run.exe\" now"},
    {"the first word alone: the line as it is",
     "cmd /c echo a",
     {{"cmd.exe", "C:\\Windows\\system32\\cmd.exe"}},
     {"cmd.exe", "cmd /c.exe", "cmd /c echo.exe", "cmd /c echo a.exe"},
     {"C:\\Windows\\system32\\cmd.exe"},
     "",
     "cmd /c echo a"},
    {"the first word and a planted longer one",
     "cmd x y",
     {{"cmd.exe", "C:\\Windows\\system32\\cmd.exe"}, {"cmd x.exe", "C:\\Tools\\cmd x.exe"}},
     {"cmd.exe", "cmd x.exe", "cmd x y.exe"},
     {"C:\\Windows\\system32\\cmd.exe", "C:\\Tools\\cmd x.exe"},
     "",
     "cmd x y"},
    {"tabs are blanks, and runs of blanks end a prefix each",
     "C:\\a\tb  c",
     {{"C:\\a\tb .exe", "C:\\a\tb .exe"}},
     {"C:\\a.exe", "C:\\a\tb.exe", "C:\\a\tb .exe", "C:\\a\tb  c.exe"},
     {"C:\\a\tb .exe"},
     "C:\\a\tb .exe",
     "\"C:\\a\tb .exe\" c"},
    {"a quoted program is the only candidate",
     "\"C:\\a b\\x.exe\" -q",
     {{"C:\\a.exe", "C:\\a.exe"}, {"C:\\a b\\x.exe", "C:\\a b\\x.exe"}},
     {"C:\\a b\\x.exe"},
     {"C:\\a b\\x.exe"},
     "",
     "\"C:\\a b\\x.exe\" -q"},
    {"a quote never closed quotes to the end", "\"C:\\a b\\x -q", {}, {"C:\\a b\\x -q.exe"}, {}, "", "\"C:\\a b\\x -q"},
    {"nothing there", "C:\\none here", {}, {"C:\\none.exe", "C:\\none here.exe"}, {}, "", "C:\\none here"},
    {"a leading blank: no first word to leave to the system",
     " x.exe a",
     {{" x.exe", "C:\\Vesk\\ x.exe"}},
     {" x.exe", " x.exe a"},
     {"C:\\Vesk\\ x.exe"},
     "C:\\Vesk\\ x.exe",
     "\"C:\\Vesk\\ x.exe\" a"},
};

TEST(ProgramCandidatesTest, EveryPrefixIsTriedInTheSystemsOrderAndOnlyOneFileIsStarted)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Files files{c.files, {}};
        ProgramResolution resolution;
        ResolveWindowsProgram(c.line.c_str(), Find, &files, &resolution);
        EXPECT_EQ(files.tried, c.tried);
        // `count` can exceed the list, as the next test shows; it serves as the end of the range
        // here because no row finds more than two files.
        std::vector<std::string> candidates(resolution.candidates.paths,
                                            resolution.candidates.paths + resolution.candidates.count);
        EXPECT_EQ(candidates, c.candidates);
        EXPECT_EQ(resolution.rebuilt, !c.applicationName.empty());
        EXPECT_EQ(resolution.applicationName, c.applicationName);
        EXPECT_EQ(resolution.commandLine, c.startedLine);
    }
}

TEST(ProgramCandidatesTest, AllCandidatesAreCountedTheFirstOnesListed)
{
    Files files;
    std::string line = "a";
    // Ten rounds, each entering a file before the next word is added: a.exe up to a b c d e f g h
    // i j.exe. The word k stands in the line only, so the eleventh prefix finds nothing.
    for (char word = 'b'; word <= 'k'; ++word) {
        files.found[line + ".exe"] = "C:\\" + line + ".exe";
        line += std::string(" ") + word;
    }
    ProgramResolution resolution;
    ResolveWindowsProgram(line.c_str(), Find, &files, &resolution);
    EXPECT_EQ(resolution.candidates.count, 10);
    EXPECT_STREQ(resolution.candidates.paths[0], "C:\\a.exe");
    // The list ends at the eighth candidate, a to h; the two after it are counted but not listed.
    EXPECT_STREQ(resolution.candidates.paths[kListedCandidates - 1], "C:\\a b c d e f g h.exe");
    EXPECT_FALSE(resolution.rebuilt);
}

// A blank or a tab makes more than one name possible. Without one, or with the program in quotes,
// a single name is left and there is nothing to resolve.
TEST(ProgramCandidatesTest, OnlyAnUnquotedProgramInALineWithABlankIsLeftToTheScheduler)
{
    EXPECT_TRUE(NeedsProgramResolution("C:\\my dir\\prog.exe"));
    EXPECT_TRUE(NeedsProgramResolution("cmd\t/c"));
    EXPECT_FALSE(NeedsProgramResolution("C:\\Tools\\job.exe"));
    EXPECT_FALSE(NeedsProgramResolution("\"C:\\my dir\\prog.exe\" a"));
}

}  // namespace

// The program folder held by handle for a run: followed at each tick when
// another folder is put in its place, its lock kept true against its name,
// and what it holds in place of each file refused and said once.
#include "scheduler/program_folder.h"

#include <string>
#include <vector>

#include "scheduler_fixture.h"

namespace {

std::vector<std::string> gReports;

void RecordReport(const HostEvent& event)
{
    gReports.push_back(std::to_string(event.code) + ": " + event.text);
}

class ProgramFolderTest : public WholeRunTest {
protected:
    static constexpr char kLock[] = "C:\\Vesk\\VeskNT.lock";

    void SetUp() override
    {
        WholeRunTest::SetUp();
        gReports.clear();
        SetHostReport(RecordReport);
    }
    void TearDown() override { SetHostReport(nullptr); }

    static void StopAt(const char* localTime) { fake::AtLocal(localTime, RequestStop); }

    // The lines of the log at `path`, each without its CR LF.
    static std::vector<std::string> LinesOf(const std::string& path)
    {
        std::vector<std::string> lines;
        std::string log = fake::FileContent(path);
        for (size_t start = 0; start < log.size();) {
            size_t end = log.find("\r\n", start);
            lines.push_back(log.substr(start, end - start));
            start = end == std::string::npos ? log.size() : end + 2;
        }
        return lines;
    }
};

// A deploy renames a new folder into the program folder's place: the next
// tick follows it, says so, takes the lock of the new folder, and reads its
// table. The folder held before keeps what was written to it.
TEST_F(ProgramFolderTest, AFolderPutInThePlaceOfTheProgramFolderIsFollowedAtTheNextTick)
{
    fake::SetFile(kTable, "* * * * old\n");
    std::string former;
    fake::AtLocal("2026-12-22 10:06:30", [&former] {
        former = fake::ReplaceFolder(kDirectory);
        fake::SetFile(kTable, "* * * * new\n");
    });
    StopAt("2026-12-22 10:08:30");
    EXPECT_EQ(Run(), RunEnd::Stopped);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"old", "new", "new"}));
    EXPECT_EQ(LinesOf(former + "VeskNT.log"),
              (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                        "22.12.2026 10:06:00 Try to run task \"old\" - success."}));
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "22.12.2026 10:07:00 The program folder \"C:\\Vesk\\\" was replaced by another folder of that name; "
                  "the scheduler goes on with that one and judges its files anew.",
                  "22.12.2026 10:07:00 The lock \"C:\\Vesk\\VeskNT.lock\" was removed or replaced; the scheduler holds "
                  "the lock of the file now there.",
                  "22.12.2026 10:07:00 Try to run task \"new\" - success.",
                  "22.12.2026 10:08:00 Try to run task \"new\" - success.",
                  "22.12.2026 10:08:30 Vesk service has beeing stopped."}));
    EXPECT_FALSE(fake::DirectoryLocked(kDirectory));  // let go at the end
}

// A second account puts a folder of its own in the program folder's place:
// followed, and refused by its own verdict, once.
TEST_F(ProgramFolderTest, AFolderPutInItsPlaceByAnotherAccountIsRefusedOnce)
{
    fake::SetFile(kTable, "* * * * rootjob\n");
    fake::AtLocal("2026-12-22 10:06:30", [] {
        fake::ReplaceFolder(kDirectory);
        fake::SetFile(kTable, "* * * * theirjob\n");
        fake::SetUntrustedFolder(kDirectory, "VESK\\mallory");
    });
    StopAt("2026-12-22 10:08:30");
    Run();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"rootjob"}));
    const std::string refusal =
        "Schedule table \"C:\\Vesk\\VeskNT.tab\" refused: VESK\\mallory may change its folder, where only the system, "
        "the administrators and the scheduler's own account may. Nothing of it starts.";
    EXPECT_EQ(LogLines()[2], "22.12.2026 10:07:00 " + refusal);
    EXPECT_EQ(LogLines().size(), 4u);  // the replacement, the lock, the refusal once, the stop
    EXPECT_EQ(gReports, (std::vector<std::string>{"5: " + refusal}));
}

// A clean-up of stale locks removes the lock under the running scheduler: the
// next tick makes it anew and holds it, so that a second scheduler finds it
// held; the jobs run once. One replaced by a file that another scheduler
// holds stops this one before its scan: the jobs run once all the same.
TEST_F(ProgramFolderTest, ALockRemovedOrReplacedUnderTheRunIsTakenAnewOrStopsIt)
{
    fake::SetFile(kTable, "* * * * job\n");
    bool heldAfterTheTick = false;
    fake::AtLocal("2026-12-22 10:06:30", [] { fake::RemoveFile(kLock); });
    fake::AtLocal("2026-12-22 10:07:30", [&heldAfterTheTick] {
        heldAfterTheTick = fake::DirectoryLocked(kDirectory);
        fake::RemoveFile(kLock);
        fake::HoldDirectoryLock(kDirectory);  // a second scheduler, started meanwhile
    });
    StopAt("2026-12-22 10:09:30");
    EXPECT_EQ(Run(), RunEnd::LockTakenOver);
    EXPECT_TRUE(heldAfterTheTick);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"job", "job"}));
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "22.12.2026 10:05:30 Vesk service has being started.",
                  "22.12.2026 10:06:00 Try to run task \"job\" - success.",
                  "22.12.2026 10:07:00 The lock \"C:\\Vesk\\VeskNT.lock\" was removed or replaced; the scheduler holds "
                  "the lock of the file now there.",
                  "22.12.2026 10:07:00 Try to run task \"job\" - success.",
                  "22.12.2026 10:08:00 The lock \"C:\\Vesk\\VeskNT.lock\" was removed or replaced, and another "
                  "scheduler holds the file now there, so this one stops.",
                  "22.12.2026 10:08:00 Vesk service has beeing stopped."}));
}

// Where nothing can be had in the lock's place (a folder planted there), no
// other scheduler can have it either: the run goes on, says so once, and
// takes the lock once it can.
TEST_F(ProgramFolderTest, ALockThatCannotBeHadAnewIsSaidOnceAndTakenWhenItCan)
{
    fake::SetFile(kTable, "* * * * job\n");
    fake::AtLocal("2026-12-22 10:06:30", [] {
        fake::RemoveFile(kLock);
        fake::SetNotAFile(kLock, NotAFile::Folder);
    });
    fake::AtLocal("2026-12-22 10:08:30", [] { fake::RemoveFile(kLock); });
    StopAt("2026-12-22 10:09:30");
    EXPECT_EQ(Run(), RunEnd::Stopped);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"job", "job", "job", "job"}));
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2],
              "22.12.2026 10:07:00 The lock \"C:\\Vesk\\VeskNT.lock\" was removed or replaced, and the file now "
              "there cannot be had (access denied (5)); the scheduler goes on and tries again at each minute.");
    EXPECT_EQ(lines[4], "22.12.2026 10:08:00 Try to run task \"job\" - success.");
    EXPECT_EQ(lines[5], "22.12.2026 10:09:00 The lock \"C:\\Vesk\\VeskNT.lock\" was removed or replaced; the "
                        "scheduler holds the lock of the file now there.");
}

struct PlantedCase {
    const char* name;
    NotAFile found;
    const char* what;  // as the log says it
};

const PlantedCase kPlanted[] = {
    {"a folder", NotAFile::Folder, "a folder"},
    {"a link", NotAFile::Link, "a link"},
    {"a reparse point", NotAFile::ReparsePoint, "a reparse point (a link or a junction)"},
    {"a pipe", NotAFile::Pipe, "a pipe"},
    {"a terminal", NotAFile::Device, "a device"},
};

// Anything but a plain file in the table's or the settings' place is
// refused and said once; nothing of it starts.
TEST_F(ProgramFolderTest, ATableOrSettingsFileThatIsNoPlainFileIsRefusedOnce)
{
    for (const PlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake::SetNotAFile(kTable, c.found);
        fake::SetNotAFile(kSettings, c.found);
        StopAt("2026-12-22 10:07:30");
        Run();
        ResetRunState();
        EXPECT_TRUE(fake::Launches().empty());
        const std::string table = std::string("Schedule table \"C:\\Vesk\\VeskNT.tab\" refused: it is ") + c.what +
                                  ", not a plain file. Nothing of it starts.";
        const std::string settings = std::string("Settings file \"C:\\Vesk\\VeskNT.ini\" refused: it is ") + c.what +
                                     ", not a plain file. Its startup list does not run and its job settings do not "
                                     "hold.";
        EXPECT_EQ(LogLines(),
                  (std::vector<std::string>{"22.12.2026 10:05:30 Vesk service has being started.",
                                            "22.12.2026 10:05:30 " + settings, "22.12.2026 10:06:00 " + table,
                                            "22.12.2026 10:07:30 Vesk service has beeing stopped."}));
        EXPECT_EQ(gReports, (std::vector<std::string>{"5: " + settings, "5: " + table}));
    }
}

// The log itself: its refusal goes to the host alone, once, and its lines
// are lost until a plain file can be had again; the jobs run all the same.
TEST_F(ProgramFolderTest, ALogThatIsNoPlainFileLosesItsLinesAndIsSaidToTheHostOnce)
{
    for (const PlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake::SetFile(kTable, "* * * * job\n");
        fake::SetNotAFile(kLog, c.found);
        fake::AtLocal("2026-12-22 10:07:30", [] { fake::RemoveFile(kLog); });
        StopAt("2026-12-22 10:08:30");
        Run();
        ResetRunState();
        EXPECT_EQ(Commands(), (std::vector<std::string>{"job", "job", "job"}));
        EXPECT_EQ(gReports, (std::vector<std::string>{std::string("5: Activity log \"C:\\Vesk\\VeskNT.log\" refused: "
                                                                  "it is ") +
                                                      c.what +
                                                      ", not a plain file. The log's lines are lost while it is "
                                                      "there."}));
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"22.12.2026 10:08:00 Try to run task \"job\" - success.",
                                                        "22.12.2026 10:08:30 Vesk service has beeing stopped."}));
    }
}

// A renamed log's name that holds anything else stops the renaming there:
// the log takes the lines past its size, none is lost, and the refusal is
// said once in the log; once the name is free again, the renaming goes on.
TEST_F(ProgramFolderTest, ARenamedLogThatIsNoPlainFileStopsTheRenamingAndIsSaidOnce)
{
    const std::string second = std::string(kLog) + ".2";
    for (const PlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetActivityLog(kLog);
        fake::SetFile(kSettings, "[Log]\nMaxSizeKB=1\nKeep=3\n");
        fake::SetFile(std::string(kLog) + ".1", "old 1\r\n");
        fake::SetNotAFile(second, c.found);
        StartFromSettingsFile(kSettings);
        const std::string line(200, 'x');
        for (int number = 0; number < 12; ++number) {
            WriteLog(line.c_str());
            ContinueLogLine("\r\n");
        }
        std::vector<std::string> lines = LogLines();
        const std::string refusal = "Renamed log \"" + second + "\" refused: it is " + c.what +
                                    ", not a plain file. The log is not renamed while it is there, and grows past its "
                                    "size until it is moved away.";
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ(lines[4], "22.12.2026 10:05:30 " + refusal);
        EXPECT_EQ(fake::FileContent(std::string(kLog) + ".1"), "old 1\r\n");
        EXPECT_EQ(gReports.size(), 1u);

        fake::RemoveFile(second);
        WriteLog(line.c_str());
        ContinueLogLine("\r\n");
        EXPECT_EQ(LogLines().size(), 1u);
        EXPECT_EQ(fake::FileContent(std::string(kLog) + ".2"), "old 1\r\n");
        gReports.clear();
    }
}

// Who may change a folder above the program folder is named with it.
TEST_F(ProgramFolderTest, ATableRefusedForAFolderAboveNamesThatFolder)
{
    fake::SetFile(kTable, "* * * * job\n");
    fake::SetUntrustedFolder(kDirectory, "VESK\\mallory", "C:\\");
    StopAt("2026-12-22 10:06:30");
    Run();
    EXPECT_TRUE(fake::Launches().empty());
    EXPECT_EQ(LogLines()[1],
              "22.12.2026 10:06:00 Schedule table \"C:\\Vesk\\VeskNT.tab\" refused: VESK\\mallory may change the "
              "folder \"C:\\\", where only the system, the administrators and the scheduler's own account may. "
              "Nothing of it starts.");
}

}  // namespace

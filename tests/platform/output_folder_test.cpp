// The folder of job output on the real system: made for the scheduler alone
// when missing, refused with something else in its place, its files made
// by handle under a name of their own, and the oldest by start removed
// while the reader is busy with a job that writes every 50 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "scratch_directory.h"
#include "test_programs.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

class OutputFolderTest : public ScratchDirectoryTest {
protected:
    std::string Folder() const { return PathOf("out"); }
    std::string InFolder(const std::string& name) const { return (std::filesystem::path(Folder()) / name).string(); }

    // A watched start of job_child with `arguments`, its output to `name`
    // in the folder, `keep` files kept.
    StartedJob Start(const std::string& arguments, const std::string& name, uint32_t keep = 100,
                     Supervision supervision = Supervision::Watch) const
    {
        OutputCapture capture{};
        std::snprintf(capture.path, sizeof capture.path, "%s", InFolder(name).c_str());
        capture.maxBytes = 1 << 20;
        capture.keep = keep;
        ProgramCandidates refused;
        StartedJob job{kNoJob, false, false, 0};
        std::string line = TestProgram("job_child") + " " + arguments;
        EXPECT_EQ(PlatformStartProcess(line.c_str(), supervision, &capture, &refused, &job), StartResult::Started);
        EXPECT_TRUE(job.captured);
        return job;
    }

    // The outcome of the next job to end; false after 30 seconds.
    static bool AwaitOutcome(JobOutcome* outcome)
    {
        for (int64_t deadline = PlatformElapsedMilliseconds() + 30000; PlatformElapsedMilliseconds() < deadline;) {
            if (PlatformTakeJobOutcome(outcome)) {
                return true;
            }
            PlatformPause(60000);
        }
        return false;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(Folder(), ignored)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(OutputFolderTest, AMissingFolderIsMadeForTheSchedulerAlone)
{
    TrustVerdict verdict;
    ASSERT_TRUE(PlatformPrepareOutputFolder(Folder().c_str(), &verdict));
    EXPECT_EQ(verdict.trust, Trust::Trusted);
    EXPECT_TRUE(std::filesystem::is_directory(Folder()));
#ifndef _WIN32
    struct stat status;
    ASSERT_EQ(stat(Folder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
#endif
    // Prepared again, the same folder stays held.
    EXPECT_TRUE(PlatformPrepareOutputFolder(Folder().c_str(), &verdict));
}

TEST_F(OutputFolderTest, SomethingElseInTheFoldersPlaceIsRefusedAndNothingIsMade)
{
    struct Case {
        const char* name;
        void (*layout)(const std::string& folder, const std::string& elsewhere);
        Trust trust;
        NotAFile found;
    };
    const std::vector<Case> cases = {
        {"a file", [](const std::string& folder, const std::string&) { WriteFile(folder, "a file"); }, Trust::NotAFile,
         NotAFile::File},
        {"its parent missing",
         [](const std::string& folder, const std::string&) { std::filesystem::remove_all(folder); }, Trust::Unopened,
         NotAFile::None},
#ifndef _WIN32
        {"a link to a folder elsewhere",
         [](const std::string& folder, const std::string& elsewhere) {
             std::filesystem::create_directory_symlink(elsewhere, folder);
         },
         Trust::NotAFile, NotAFile::Link},
        {"a link to where a folder would be made",
         [](const std::string& folder, const std::string& elsewhere) {
             std::filesystem::create_directory_symlink(elsewhere + "/made", folder);
         },
         Trust::NotAFile, NotAFile::Link},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string elsewhere = PathOf(std::string("elsewhere-") + std::to_string(&c - cases.data()));
        std::filesystem::create_directories(elsewhere);
        std::string folder = PathOf(std::string("place-") + std::to_string(&c - cases.data()));
        std::string path = c.trust == Trust::Unopened ? folder + "/missing" : folder;
        c.layout(c.trust == Trust::Unopened ? folder : path, elsewhere);
        TrustVerdict verdict;
        EXPECT_FALSE(
            PlatformPrepareOutputFolder(std::filesystem::path(path).make_preferred().string().c_str(), &verdict));
        EXPECT_EQ(verdict.trust, c.trust);
        EXPECT_EQ(verdict.found, c.found);
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
}

// A burst of jobs that each print a line and end: the outcomes come while
// the reader is still making the files of some, and each tells its own
// file, which holds what that job wrote.
TEST_F(OutputFolderTest, EachJobOfABurstTellsItsOwnFileWithItsOwnLine)
{
    TrustVerdict verdict;
    ASSERT_TRUE(PlatformPrepareOutputFolder(Folder().c_str(), &verdict));
    constexpr int kJobs = 100;
    std::vector<JobId> started;
    for (int n = 1; n <= kJobs; ++n) {
        std::string number = std::to_string(n);
        started.push_back(
            Start("print out-" + number + " err-" + number + " 0", "20261223-1805-line" + number + ".txt", kJobs).id);
    }
    int told = 0;
    JobOutcome outcome{};
    while (told < kJobs && AwaitOutcome(&outcome)) {
        ++told;
        auto at = std::find(started.begin(), started.end(), outcome.id);
        ASSERT_NE(at, started.end());
        std::string number = std::to_string(at - started.begin() + 1);
        SCOPED_TRACE(number);
        ASSERT_TRUE(outcome.output);
        EXPECT_EQ(outcome.outputFile, InFolder("20261223-1805-line" + number + ".txt"));
        // The file is told once made; the reader may still be writing it.
        const std::string whole = "out-" + number + "\nerr-" + number + "\n";
        std::string text;
        for (int i = 0; i < 250 && text != whole; ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            text = ReadFile(outcome.outputFile);
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        }
        EXPECT_EQ(text, whole);
    }
    EXPECT_EQ(told, kJobs);
    EXPECT_EQ(Names().size(), static_cast<size_t>(kJobs));
}

// A run's name taken by something it did not make, a folder (or natively a
// link to a file outside): its file takes the next copy, and the other is
// left as it is, never counted among the files kept.
TEST_F(OutputFolderTest, ANameTakenGetsTheNextCopyAndWhatTookItIsLeftAlone)
{
    TrustVerdict verdict;
    ASSERT_TRUE(PlatformPrepareOutputFolder(Folder().c_str(), &verdict));
    std::filesystem::create_directory(InFolder("20261223-1805-line1.txt"));
    std::string outside = PathOf("outside.txt");
    WriteFile(outside, "root's own");
#ifndef _WIN32
    std::filesystem::create_symlink(outside, InFolder("20261223-1805-line2.txt"));
#endif
    JobOutcome outcome{};
    std::vector<std::string> taken = {"20261223-1805-line1.txt"};
#ifndef _WIN32
    taken.push_back("20261223-1805-line2.txt");
#endif
    for (const std::string& name : taken) {
        Start("print written . 0", name, 1);
        ASSERT_TRUE(AwaitOutcome(&outcome));
        ASSERT_TRUE(outcome.output);
        std::string made = outcome.outputFile;
        EXPECT_EQ(std::filesystem::path(made).filename().string(), std::string(name).insert(name.size() - 4, "-2"))
            << made;
        std::string text;
        for (int i = 0; i < 250 && text.find(".") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            text = ReadFile(made);
        }
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        EXPECT_EQ(text, "written\n.\n");
    }
    EXPECT_TRUE(std::filesystem::is_directory(InFolder("20261223-1805-line1.txt")));
    EXPECT_EQ(ReadFile(outside), "root's own");
#ifndef _WIN32
    EXPECT_TRUE(std::filesystem::is_symlink(InFolder("20261223-1805-line2.txt")));
#endif
}

// Six short jobs, then one that writes every 50 ms for ten seconds, with
// three files kept: the oldest three by start go while the last still
// writes, however busy its output keeps the reader.
TEST_F(OutputFolderTest, TheOldestByStartGoWhileAJobWritesEvery50Ms)
{
    TrustVerdict verdict;
    ASSERT_TRUE(PlatformPrepareOutputFolder(Folder().c_str(), &verdict));
    JobOutcome outcome{};
    for (int line = 1; line <= 6; ++line) {
        Start("print short . 0", "20261223-1805-line" + std::to_string(line) + ".txt", 3);
        ASSERT_TRUE(AwaitOutcome(&outcome));
    }
    StartedJob ticking = Start("tick 200 50", "20261223-1805-line7.txt", 3, Supervision::WatchAndEnd);
    const std::vector<std::string> kept = {"20261223-1805-line5.txt", "20261223-1805-line6.txt",
                                           "20261223-1805-line7.txt"};
    for (int i = 0; i < 250 && Names() != kept; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Names(), kept);
    EXPECT_FALSE(PlatformTakeJobOutcome(&outcome));  // ... while it still writes
    PlatformEndJob(ticking.id, false);
    ASSERT_TRUE(AwaitOutcome(&outcome));
    EXPECT_EQ(outcome.id, ticking.id);
}

}  // namespace

// A job's process id handed out again once the job has ended: the ends the
// scheduler may still send must not reach the process that holds it now.
// Runs as the first process of a pid namespace of its own, where
// /proc/sys/kernel/ns_last_pid says which pid the next process gets, and
// nothing else starts processes:
//   reused_pid JOB_CHILD DIRECTORY
// It starts "JOB_CHILD hang DIRECTORY/job" as an endable job, ends it gently
// and takes its outcome; starts "JOB_CHILD witness DIRECTORY/witness" in a
// session of its own with the job's pid, so that it leads a process group
// of the job's id; sends the job its gentle and its forced end again; then
// sends the witness a SIGUSR1, which leaves its mark only when no end has
// reached it first. Exit status 0 when every check passed, 1 when one
// failed, 77 when the next pid cannot be chosen.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace {

int gFailures = 0;

void Check(const char* description, bool passed)
{
    std::printf("%s: %s\n", passed ? "ok" : "FAILED", description);
    if (!passed) {
        ++gFailures;
    }
}

// The process id that a job child wrote to `path`; 0 after ten seconds without.
pid_t AwaitProcessId(const std::string& path)
{
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(path);
    long id = 0;
    in >> id;
    return static_cast<pid_t>(id);
}

bool AwaitOutcome(JobOutcome* outcome)
{
    int64_t deadline = PlatformElapsedMilliseconds() + 30000;
    while (PlatformElapsedMilliseconds() < deadline) {
        if (PlatformTakeJobOutcome(outcome)) {
            return true;
        }
        PlatformPause(60000);
    }
    return false;
}

// Whether `id` has ended (a zombie has) within ten seconds.
bool Ends(pid_t id)
{
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        std::string pid, name, state;
        if (!(stat >> pid >> name >> state) || state == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The next process started gets `id`.
bool ChooseNextPid(pid_t id)
{
    std::ofstream last("/proc/sys/kernel/ns_last_pid");
    last << id - 1 << std::flush;
    return static_cast<bool>(last);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3 || getpid() != 1) {
        std::fprintf(stderr, "usage, as the first process of a pid namespace: reused_pid JOB_CHILD DIRECTORY\n");
        return 2;
    }
    std::string jobChild = argv[1];
    const std::string directory = argv[2];

    ProgramCandidates refused;
    StartedJob job{kNoJob, false, false, 0};
    std::string line = "\"" + jobChild + "\" hang \"" + directory + "/job\"";
    Check("the job starts, endable", PlatformStartProcess(line.c_str(), Supervision::WatchAndEnd, nullptr, &refused,
                                                          &job) == StartResult::Started &&
                                         job.endable);
    pid_t jobPid = AwaitProcessId(directory + "/job");
    Check("and runs", jobPid > 1);
    if (gFailures != 0) {
        return 1;
    }
    PlatformEndJob(job.id, false);
    JobOutcome outcome{};
    Check("its gentle end ends it", AwaitOutcome(&outcome) && outcome.id == job.id && outcome.signaled &&
                                        outcome.code == static_cast<uint32_t>(SIGTERM));

    if (!ChooseNextPid(jobPid)) {
        std::printf("skipped: /proc/sys/kernel/ns_last_pid cannot be written\n");
        return 77;
    }
    std::string witnessFile = directory + "/witness";
    char mode[] = "witness";
    char* arguments[] = {jobChild.data(), mode, witnessFile.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t witness = 0;
    bool spawned = posix_spawn(&witness, jobChild.c_str(), nullptr, &attributes, arguments, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    Check("the witness gets the job's pid", spawned && witness == jobPid);
    Check("and runs", spawned && AwaitProcessId(witnessFile) == witness);
    Check("leading a process group of the job's id", spawned && getpgid(witness) == jobPid);
    if (gFailures != 0) {
        return 1;
    }

    PlatformEndJob(job.id, false);
    PlatformEndJob(job.id, true);
    // An end that reached it above has it dying already, and this signal,
    // which would leave the mark, is dropped.
    kill(witness, SIGUSR1);
    Check("the witness ends when asked", Ends(witness));
    Check("and no end of the job reached it", std::filesystem::exists(witnessFile + ".usr1"));
    return gFailures == 0 ? 0 : 1;
}

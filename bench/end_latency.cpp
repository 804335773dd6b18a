// From a job's end to its line in the activity log: watches LOG as the
// scheduler appends to it, notes the moment each end line arrives, and sets
// it against the moment the job recorded as its last (record_end's files in
// RECORD_DIR, named by the label that follows the directory in the job's
// command). Natively for either build: Wine's log is a Linux file too.
//   end_latency LOG RECORD_DIR COUNT TIMEOUT_S
// Prints "count=N median_ms=M max_ms=X" once COUNT end lines have come.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "wall_clock.h"

namespace {

// The label of an end line: the word after RECORD_DIR in the command.
bool EndLineLabel(const std::string& line, const std::string& recordDir, std::string* label)
{
    if (line.find("\" ended with exit code ") == std::string::npos) {
        return false;
    }
    size_t at = line.find(recordDir + " ");
    if (at == std::string::npos) {
        return false;
    }
    size_t begin = at + recordDir.size() + 1;
    size_t end = line.find(' ', begin);
    *label = line.substr(begin, end - begin);
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: end_latency LOG RECORD_DIR COUNT TIMEOUT_S\n");
        return 2;
    }
    const std::string log = argv[1];
    const std::string recordDir = argv[2];
    // The command names the directory as the scheduler's platform sees it.
    const std::string shownDir = std::getenv("VESK_SHOWN_DIR") != nullptr ? std::getenv("VESK_SHOWN_DIR") : recordDir;
    const size_t count = std::strtoul(argv[3], nullptr, 10);
    const int64_t deadline = NowNanoseconds() + std::strtoll(argv[4], nullptr, 10) * 1000000000;

    std::string directory = log.substr(0, log.rfind('/'));
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, directory.c_str(), IN_MODIFY | IN_CREATE) < 0) {
        std::perror("inotify");
        return 1;
    }
    std::map<std::string, int64_t> logged;
    std::streamoff offset = 0;
    std::string partial;
    while (logged.size() < count) {
        int64_t left = (deadline - NowNanoseconds()) / 1000000;
        if (left <= 0) {
            std::fprintf(stderr, "end_latency: %zu of %zu end lines came\n", logged.size(), count);
            return 1;
        }
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(std::min<int64_t>(left, 200))) > 0) {
            char events[4096];
            ssize_t got = read(watch, events, sizeof events);
            (void)got;
        }
        int64_t now = NowNanoseconds();
        std::ifstream in(log, std::ios::binary);
        if (!in) {
            continue;
        }
        in.seekg(offset);
        std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset += static_cast<std::streamoff>(fresh.size());
        partial += fresh;
        for (size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1)) {
            std::string label;
            if (EndLineLabel(partial.substr(0, end), shownDir, &label)) {
                logged.emplace(label, now);
            }
        }
    }
    std::vector<double> latencies;
    for (const auto& [label, at] : logged) {
        std::ifstream ended(recordDir + "/" + label);
        long long endedAt = 0;
        if (!(ended >> endedAt)) {
            std::fprintf(stderr, "end_latency: no record of %s\n", label.c_str());
            return 1;
        }
        latencies.push_back(static_cast<double>(at - endedAt) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("count=%zu median_ms=%.2f max_ms=%.2f\n", latencies.size(), latencies[(latencies.size() - 1) / 2],
                latencies.back());
    return 0;
}

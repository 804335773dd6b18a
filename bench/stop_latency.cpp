// Stop latency of debug mode: from SIGINT (Ctrl+C; under Wine it arrives as
// CTRL_C_EVENT) to the stop message in the log and to the end of the process.
//   stop_latency [-TERM] LOG RUNS COMMAND [ARGUMENT...]
// With -TERM the stop is asked for by SIGTERM, as a service manager does.
// Each run starts COMMAND, waits for the start message, waits 300 ms more so
// that no scan is under way, sends SIGINT and watches.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool LogHas(const std::string& log, const char* text)
{
    std::ifstream in(log, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str().find(text) != std::string::npos;
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    int stopSignal = SIGINT;
    if (argc > 1 && std::string(argv[1]) == "-TERM") {
        stopSignal = SIGTERM;
        --argc;
        ++argv;
    }
    if (argc < 4) {
        return 2;
    }
    const std::string log = argv[1];
    const int runs = std::atoi(argv[2]);
    std::vector<double> toMessage, toEnd;
    for (int run = 0; run < runs; ++run) {
        std::remove(log.c_str());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        if (posix_spawnp(&pid, argv[3], &actions, nullptr, argv + 3, environ) != 0) {
            std::printf("cannot start %s\n", argv[3]);
            return 1;
        }
        posix_spawn_file_actions_destroy(&actions);
        for (int tries = 0; tries < 30000 && !LogHas(log, "has being started"); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        Clock::time_point requested = Clock::now();
        kill(pid, stopSignal);
        Clock::time_point message{}, ended{};
        while (message == Clock::time_point{} || ended == Clock::time_point{}) {
            if (message == Clock::time_point{} && LogHas(log, "has beeing stopped")) {
                message = Clock::now();
            }
            int status;
            if (ended == Clock::time_point{} && waitpid(pid, &status, WNOHANG) == pid) {
                ended = Clock::now();
            }
            if (Clock::now() - requested > std::chrono::seconds(10)) {
                std::printf("no stop within 10 s\n");
                kill(pid, SIGKILL);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        toMessage.push_back(Milliseconds(message - requested));
        toEnd.push_back(Milliseconds(ended - requested));
    }
    std::printf("runs=%d to_stop_message_ms_median=%.2f max=%.2f to_process_end_ms_median=%.2f max=%.2f\n", runs,
                Median(toMessage), *std::max_element(toMessage.begin(), toMessage.end()), Median(toEnd),
                *std::max_element(toEnd.begin(), toEnd.end()));
    return 0;
}

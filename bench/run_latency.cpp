// From a request of VeskNT -run to the first instruction of the job it
// starts: asks the scheduler of DIR, as the command does (through the
// platform's endpoint, with the request the command makes), to start line
// LINE of its table, COUNT times, one after another. The line is expected to
// start "record_start STARTS run", which writes the moment it began to
// STARTS/run; each request's moment is taken just before the connection.
// Prints the milliseconds of each, then "median_ms=... max_ms=...".
//   run_latency DIR LINE STARTS COUNT
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "scheduler/program_folder.h"
#include "scheduler/run_request.h"
#include "scheduler/table_scan.h"
#include "wall_clock.h"

namespace {

bool ReadLine(const std::string& table, uint32_t number, RunRequest* request)
{
    std::ifstream in(table, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* line = nullptr;
    size_t length = 0;
    if (!FindNumberedTableLine(content.data(), content.size(), number, &line, &length) || length >= kRunTextSize) {
        return false;
    }
    request->entry = {EntryKind::TableLine, number};
    request->length = static_cast<uint32_t>(length);
    std::memcpy(request->text, line, length);
    return true;
}

// The moment STARTS/run holds once it is there whole; removed afterwards.
int64_t AwaitStart(const std::string& path)
{
    for (int i = 0; i < 20000; ++i) {
        std::ifstream in(path);
        long long started = 0;
        if (in >> started && started > 0) {
            in.close();
            std::remove(path.c_str());
            return started;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: run_latency DIR LINE STARTS COUNT\n");
        return 2;
    }
    std::string folder = argv[1];
    RunRequest request{};
    if (!ReadLine(folder + "VeskNT.tab", static_cast<uint32_t>(std::atoi(argv[2])), &request)) {
        std::fprintf(stderr, "no line %s in %sVeskNT.tab\n", argv[2], folder.c_str());
        return 1;
    }
    std::string record = std::string(argv[3]) + "/run";
    int count = std::atoi(argv[4]);
    if (!HoldProgramFolder(folder.c_str())) {
        return 1;
    }
    char message[kRequestMessageSize];
    size_t length = MakeRunRequest(request, message, sizeof message);
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        int64_t asked = NowNanoseconds();
        RequestServer server;
        ConnectResult result;
        RequestConnection connection = PlatformConnectToScheduler(ProgramFolder(), &server, &result);
        if (result != ConnectResult::Connected || !PlatformSendRequest(connection, message, length)) {
            std::fprintf(stderr, "the request failed\n");
            return 1;
        }
        char answer[kRequestMessageSize];
        size_t answered = 0;
        PlatformReceiveAnswer(connection, answer, sizeof answer, &answered);
        PlatformCloseConnection(connection);
        int64_t started = AwaitStart(record);
        if (started == 0) {
            std::fprintf(stderr, "the job did not start\n");
            return 1;
        }
        latencies.push_back(static_cast<double>(started - asked) / 1e6);
        std::printf("%.3f\n", latencies.back());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("median_ms=%.3f max_ms=%.3f\n", latencies[latencies.size() / 2], latencies.back());
    return 0;
}

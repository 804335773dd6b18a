// What the first HTTP request costs in memory, since the library of HTTP is
// loaded only then: the resident size and whether the library is mapped,
// before any request, after the first and after a second. One line each:
//   before|first|second rss_kb=N library=0|1 status=S
//   http_first_request URL      (an etcd member, whose status is asked for)
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/http.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <psapi.h>

namespace {

long ResidentKilobytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? static_cast<long>(counters.WorkingSetSize / 1024)
               : -1;
}

bool LibraryMapped()
{
    return GetModuleHandleA("winhttp.dll") != nullptr;
}

}  // namespace
#else
namespace {

long ResidentKilobytes()
{
    long kilobytes = -1;
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        std::sscanf(line, "VmRSS: %ld kB", &kilobytes);
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kilobytes;
}

bool LibraryMapped()
{
    bool mapped = false;
    FILE* maps = std::fopen("/proc/self/maps", "r");
    char line[512];
    while (maps != nullptr && std::fgets(line, sizeof line, maps) != nullptr) {
        mapped = mapped || std::strstr(line, "libcurl") != nullptr;
    }
    if (maps != nullptr) {
        std::fclose(maps);
    }
    return mapped;
}

}  // namespace
#endif

namespace {

int Request(const std::string& url)
{
    HttpHeader headers[1] = {{"Content-Type", "application/json"}};
    HttpRequest request{url.c_str(), "{}", 2, headers, 1, 5000, nullptr};
    HttpAnswer answer;
    if (!PlatformHttpPost(request, &answer)) {
        std::fprintf(stderr, "the request failed: %s\n", answer.errorText);
        return -1;
    }
    return answer.status;
}

void Report(const char* when, int status)
{
    std::printf("%s rss_kb=%ld library=%d status=%d\n", when, ResidentKilobytes(), LibraryMapped() ? 1 : 0, status);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: http_first_request URL\n");
        return 2;
    }
    std::string url = std::string(argv[1]) + "/v3/maintenance/status";
    Report("before", 0);
    int first = Request(url);
    Report("first", first);
    int second = Request(url);
    Report("second", second);
    return first == 200 && second == 200 ? 0 : 1;
}

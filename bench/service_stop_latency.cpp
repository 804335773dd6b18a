// Stop latency through the service controller: from ControlService(STOP) to
// the stop message in the log and to the STOPPED state. The service must be
// installed and stopped; each run starts it, waits for its start message and
// 300 ms more, then stops it.
//   service_stop_latency LOG RUNS
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Reads the log afresh at each call and searches its first 64 KiB (1 << 16 bytes) only, so a
// message further in is not found. A log that cannot be opened, as before the service has made it,
// counts as one without the text.
bool LogHas(const char* log, const char* text)
{
    // Sharing read, write and delete keeps this polling from blocking the service's own use of the
    // log.
    HANDLE file = CreateFileA(log, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::string content(1 << 16, '\0');
    DWORD read = 0;
    // If the read fails, `read` stays 0 and the content shrinks to nothing, so the text counts as
    // absent.
    ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
    CloseHandle(file);
    content.resize(read);
    return content.find(text) != std::string::npos;
}

// Takes a copy, so the sort leaves the caller's order alone. Of an even number of values it gives
// the upper middle one: of four, index 2, the third smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        return 2;
    }
    const char* log = argv[1];
    const int runs = std::atoi(argv[2]);
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, "VeskNT", SERVICE_ALL_ACCESS) : nullptr;
    if (service == nullptr) {
        std::printf("cannot open the service: %lu\n", GetLastError());
        return 1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    auto now = [] {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        return counter.QuadPart;
    };
    // Ticks over ticks per second, times 1000: at 10,000,000 ticks a second, 25,000 ticks are 2.5
    // ms.
    auto milliseconds = [&](LONGLONG ticks) { return 1000.0 * static_cast<double>(ticks) / frequency.QuadPart; };

    std::vector<double> toMessage, toStopped;
    for (int run = 0; run < runs; ++run) {
        // The messages of the run before must be gone, or the searches below would find them at
        // once.
        DeleteFileA(log);
        if (!StartServiceA(service, 0, nullptr)) {
            std::printf("cannot start the service: %lu\n", GetLastError());
            return 1;
        }
        for (int tries = 0; tries < 30000 && !LogHas(log, "has being started"); ++tries) {
            Sleep(1);
        }
        Sleep(300);
        SERVICE_STATUS status;
        // Taken before the request, so that the time ControlService itself takes counts in both
        // figures.
        LONGLONG requested = now();
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        LONGLONG message = 0, stopped = 0;
        // 0 stands for not seen yet. The message and the state may come in either order, and each
        // keeps the moment it was first seen. The loop does not sleep between looks, which would
        // add to the figures.
        while (message == 0 || stopped == 0) {
            if (message == 0 && LogHas(log, "has beeing stopped")) {
                message = now();
            }
            if (stopped == 0 && QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED) {
                stopped = now();
            }
            if (milliseconds(now() - requested) > 10000) {
                std::printf("no stop within 10 s\n");
                return 1;
            }
        }
        toMessage.push_back(milliseconds(message - requested));
        toStopped.push_back(milliseconds(stopped - requested));
    }
    std::printf("runs=%d to_stop_message_ms_median=%.2f max=%.2f to_stopped_ms_median=%.2f max=%.2f\n", runs,
                Median(toMessage), *std::max_element(toMessage.begin(), toMessage.end()), Median(toStopped),
                *std::max_element(toStopped.begin(), toStopped.end()));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return 0;
}

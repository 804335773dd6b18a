// A service control program for the service tests, since Wine's sc has no
// interrogate, control or continuous query:
//   service_control CODE           sends the control, prints the status it returns
//   service_control watch MS       prints every change of the status until the
//                                  service reports STOPPED, for at most MS milliseconds
// A status prints as: state=4 controls=5 exit=0 checkpoint=0 waithint=0
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void PrintStatus(const SERVICE_STATUS& status)
{
    std::printf("state=%lu controls=%lu exit=%lu checkpoint=%lu waithint=%lu\n", status.dwCurrentState,
                status.dwControlsAccepted, status.dwWin32ExitCode, status.dwCheckPoint, status.dwWaitHint);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        return 2;
    }
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, "VeskNT", SERVICE_ALL_ACCESS) : nullptr;
    if (service == nullptr) {
        std::printf("error=%lu\n", GetLastError());
        return 1;
    }
    SERVICE_STATUS status{};
    int result = 0;
    if (std::strcmp(argv[1], "watch") == 0 && argc >= 3) {
        SERVICE_STATUS last{};
        DWORD end = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2]));
        bool first = true;
        bool stopped = false;
        while (!stopped && static_cast<LONG>(end - GetTickCount()) > 0) {
            if (QueryServiceStatus(service, &status) && (first || std::memcmp(&status, &last, sizeof status) != 0)) {
                PrintStatus(status);
                last = status;
                // The watch begins before the stop is sent: a service that is
                // stopped at its first look has not been stopped yet.
                stopped = !first && status.dwCurrentState == SERVICE_STOPPED;
                first = false;
            }
            Sleep(1);
        }
    } else if (ControlService(service, static_cast<DWORD>(std::atoi(argv[1])), &status)) {
        PrintStatus(status);
    } else {
        std::printf("error=%lu\n", GetLastError());
        result = 1;
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

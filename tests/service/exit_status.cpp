// Runs a command line and prints its exit status whole, as Windows keeps it:
// a shell under Wine sees only its lowest byte.
//   exit_status PROGRAM [ARGUMENTS...]    prints exit=CODE after the program's own output
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        return 2;
    }
    std::string line;
    for (int i = 1; i < argc; ++i) {
        line += (i > 1 ? " \"" : "\"") + std::string(argv[i]) + "\"";
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::printf("not started: %lu\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::fflush(stdout);
    std::printf("exit=%lu\n", code);
    return 0;
}

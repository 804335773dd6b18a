// A pipe made first under the name of a program folder's scheduler, for the
// tests of a scheduler that must not listen then and a command that must not
// believe it: makes the name from DIR\VeskNT.lock (made when missing) as the
// scheduler does, allows one instance of it (Wine ignores
// FILE_FLAG_FIRST_PIPE_INSTANCE, and refuses only an instance beyond the
// count), says so in RECORD.ready, takes one connection, answers it at once
// with a forged start, and writes to RECORD how many bytes the command sent
// it (none, when the command refuses it).
//   pipe_squatter DIR RECORD
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/windows_rules/request_rules.h"

namespace {

bool Record(const std::string& path, const std::string& text)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return false;
    }
    std::fputs(text.c_str(), out);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        return 2;
    }
    std::string lock = std::string(argv[1]) + "\\VeskNT.lock";
    HANDLE file = CreateFileA(lock.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information)) {
        return 1;
    }
    CloseHandle(file);
    char name[MAX_PATH];
    MakeRequestPipeName(information.dwVolumeSerialNumber,
                        static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow, name,
                        sizeof name);
    HANDLE pipe = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE || !Record(std::string(argv[2]) + ".ready", "ready\n")) {
        return 1;
    }
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        return 1;
    }
    const char forged[] = "VeskNT answer started 0 0 0 0 0 - 3\nyes";
    DWORD written = 0;
    WriteFile(pipe, forged, sizeof forged - 1, &written, nullptr);
    // What the command sends, if anything, within two seconds: it closes
    // its end at once when it refuses this server.
    char buffer[4096];
    DWORD read = 0;
    DWORD available = 0;
    for (int i = 0; i < 40 && PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available == 0; ++i) {
        Sleep(50);
    }
    if (available > 0) {
        ReadFile(pipe, buffer, sizeof buffer, &read, nullptr);
    }
    return Record(argv[2], std::to_string(read) + "\n") ? 0 : 1;
}

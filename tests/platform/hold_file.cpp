// Holds a file open the way another program might, for the fault tests:
//   hold_file PATH deny-write|exclusive|read MILLISECONDS READY_FILE
// READY_FILE appears once the file is held. `read` shares reading and
// writing but not deletion, as a viewer that follows a log does.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc < 5) {
        return 2;
    }
    DWORD sharing = std::strcmp(argv[2], "exclusive") == 0 ? 0
                    : std::strcmp(argv[2], "read") == 0    ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                           : FILE_SHARE_READ;
    HANDLE held = CreateFileA(argv[1], GENERIC_READ, sharing, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::printf("cannot hold %s: %lu\n", argv[1], GetLastError());
        return 1;
    }
    CloseHandle(CreateFileA(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    Sleep(static_cast<DWORD>(std::atoi(argv[3])));
    CloseHandle(held);
    return 0;
}

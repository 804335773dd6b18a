// A child process for the platform tests: waits, then writes its arguments,
// one to a line, to a file that appears whole. With --command-line as its
// first argument it writes its command line as the system passed it instead
// (on Windows; elsewhere its arguments, joined by blanks).
//   test_child FILE DELAY_MS [ARGUMENT...]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_wait.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char* argv[])
{
    if (argc < 3) {
        return 2;
    }
    Wait(std::atoi(argv[2]));
    std::string partial = std::string(argv[1]) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) {
        return 1;
    }
    if (argc > 3 && std::string(argv[3]) == "--command-line") {
#ifdef _WIN32
        std::fprintf(out, "%s\n", GetCommandLineA());
#else
        for (int i = 0; i < argc; ++i) {
            std::fprintf(out, i + 1 < argc ? "%s " : "%s\n", argv[i]);
        }
#endif
    } else {
        for (int i = 3; i < argc; ++i) {
            std::fprintf(out, "%s\n", argv[i]);
        }
    }
    std::fclose(out);
    return std::rename(partial.c_str(), argv[1]) == 0 ? 0 : 1;
}

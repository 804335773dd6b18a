// A child process for the platform tests: waits, then writes its arguments,
// one to a line, to a file that appears whole. With --command-line as its
// first argument it writes its command line as the system passed it instead
// (on Windows; elsewhere its arguments, joined by blanks). With --inherited
// (not on Windows: nothing) it writes what it was started with: the descriptors
// open, and the signals ignored and blocked as /proc shows them (masks in
// hexadecimal, signal 1 the lowest bit).
//   test_child FILE DELAY_MS [ARGUMENT...]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_wait.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>

#include <fstream>
#endif

namespace {

// "descriptors: 0 1 2\nblocked: MASK\nignored: MASK\n", taken before the
// report's own file is opened; the listing's own descriptor is left out.
std::string Inherited()
{
    std::string report;
#ifndef _WIN32
    report = "descriptors:";
    if (DIR* listing = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(listing)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(listing)) {
                report += std::string(" ") + entry->d_name;
            }
        }
        closedir(listing);
    }
    report += "\n";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0) {
            report += "ignored:" + line.substr(7) + "\n";
        } else if (line.rfind("SigBlk:", 0) == 0) {
            report += "blocked:" + line.substr(7) + "\n";
        }
    }
#endif
    return report;
}

std::string CommandLine(int argc, char* argv[])
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    return std::string(GetCommandLineA()) + "\n";
#else
    std::string line;
    for (int i = 0; i < argc; ++i) {
        line += std::string(argv[i]) + (i + 1 < argc ? " " : "\n");
    }
    return line;
#endif
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        return 2;
    }
    Wait(std::atoi(argv[2]));
    const std::string mode = argc > 3 ? argv[3] : "";
    std::string content;
    if (mode == "--command-line") {
        content = CommandLine(argc, argv);
    } else if (mode == "--inherited") {
        content = Inherited();  // before the file below is opened
    } else {
        for (int i = 3; i < argc; ++i) {
            content += std::string(argv[i]) + "\n";
        }
    }
    std::string partial = std::string(argv[1]) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) {
        return 1;
    }
    std::fputs(content.c_str(), out);
    std::fclose(out);
    return std::rename(partial.c_str(), argv[1]) == 0 ? 0 : 1;
}

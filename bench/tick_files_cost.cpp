// What a minute's files cost by themselves before its scan, as a run does
// them: the program folder opened by its path anew and compared with the one
// held, the lock checked against its name, and the table opened by its name
// in the folder and judged (the verdict kept from the minute before, as
// nothing changed), then closed unread. A program folder that holds the lock
// and a table is given.
//   tick_files_cost FOLDER [ROUNDS]
// Prints the median of the rounds, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace {
double Milliseconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 101;
    NotAFile found;
    FolderHandle held = PlatformOpenFolder(argv[1], &found);
    if (held == kNoFolder || PlatformLockProgramDirectory(held) != DirectoryLock::Taken) {
        return 1;
    }
    std::vector<double> ticks;
    for (int round = 0; round < rounds; ++round) {
        auto started = std::chrono::steady_clock::now();
        FolderHandle named = PlatformOpenFolder(argv[1], &found);
        if (named == kNoFolder || !PlatformSameFolder(named, held)) {
            return 1;
        }
        PlatformCloseFolder(named);
        if (!PlatformLockStillHeld(held)) {
            return 1;
        }
        TrustVerdict verdict;
        FileHandle table = PlatformOpenInFolder(held, "VeskNT.tab", FileUse::Table, &verdict);
        if (table == kNoFile || verdict.trust != Trust::Trusted) {
            return 1;
        }
        PlatformCloseFile(table);
        ticks.push_back(Milliseconds(started));
    }
    std::printf("tick_files_ms=%.4f\n", Median(ticks));
    PlatformUnlockProgramDirectory();
    PlatformCloseFolder(held);
    return 0;
}

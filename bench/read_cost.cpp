// What reading a table costs by itself, through the platform the scheduler
// reads it with: the open by name in its folder, held as a run holds it,
// with the judgement of what was opened (kept from one round to the next,
// as from one tick to the next), the size, one read into a buffer kept from
// one round to the next, and the close.
//   read_cost FILE [ROUNDS]
// Prints the median of the rounds, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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
    std::vector<char> buffer;
    std::vector<double> reads;
    std::string path = argv[1];
    size_t folderLength = PlatformFolderPartLength(argv[1]);
    NotAFile found;
    FolderHandle folder = PlatformOpenFolder(folderLength == 0 ? "." : path.substr(0, folderLength).c_str(), &found);
    if (folder == kNoFolder) {
        return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        auto started = std::chrono::steady_clock::now();
        TrustVerdict verdict;
        FileHandle file = PlatformOpenInFolder(folder, argv[1] + folderLength, FileUse::Table, &verdict);
        uint64_t size = 0;
        size_t length = 0;
        if (file == kNoFile || !PlatformGetFileSize(file, &size)) {
            return 1;
        }
        buffer.resize(static_cast<size_t>(size) + 1025);
        bool read = PlatformReadFile(file, buffer.data(), buffer.size(), &length);
        PlatformCloseFile(file);
        if (!read) {
            return 1;
        }
        reads.push_back(Milliseconds(started));
        if (length != size) {
            return 1;  // the file changed meanwhile
        }
    }
    std::printf("read_ms=%.4f bytes=%zu\n", Median(reads), buffer.size() - 1025);
    return 0;
}

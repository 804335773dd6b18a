// The program of a command line: its first word, found on PATH as the start
// finds it. Runs on the scheduler's thread and in the table check.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/internal.h"
#include "platform/windows_rules/program_candidates.h"

using namespace posix;

namespace {

// What execve makes of a file that may be executed: a binary or a script
// with #! starts; a text without #! does not (the start runs no shell for
// it). Other binary formats are left to the system.
bool IsScriptWithoutInterpreter(const std::string& path)
{
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return false;
    }
    unsigned char start[64];
    size_t length = 0;
    bool read = ReadWhole(descriptor, reinterpret_cast<char*>(start), sizeof start, &length);
    close(descriptor);
    if (!read || length == 0 ||
        (length >= 4 && std::memcmp(start,
                                    "\x7f"
                                    "ELF",
                                    4) == 0) ||
        (length >= 2 && start[0] == '#' && start[1] == '!')) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (start[i] < 0x20 && start[i] != '\t' && start[i] != '\n' && start[i] != '\r') {
            return false;  // not text
        }
    }
    return true;
}

}  // namespace

namespace posix {

std::vector<std::string> ProgramPaths(const char* program)
{
    if (std::strchr(program, '/') != nullptr) {
        return {program};
    }
    const char* path = std::getenv("PATH");
    const std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    std::vector<std::string> paths;
    for (size_t start = 0; start <= directories.size();) {
        size_t stop = directories.find(':', start);
        if (stop == std::string::npos) {
            stop = directories.size();
        }
        std::string directory = directories.substr(start, stop - start);
        paths.push_back((directory.empty() ? "." : directory) + "/" + program);
        start = stop + 1;
    }
    return paths;
}

}  // namespace posix

void PlatformResolveProgram(const char* commandLine, ProgramResolution* resolution)
{
    // The first word, as the start finds it: by its path, or on PATH, where
    // a file that may not be executed is passed over.
    BeginResolution(commandLine, resolution);
    CommandWords split;
    if (!SplitIntoWords(commandLine, &split)) {
        return;
    }
    std::string notExecutable;
    auto consider = [resolution, &notExecutable](const std::string& path) {
        struct stat status;
        if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || path.size() >= kPathSize) {
            return false;
        }
        if (access(path.c_str(), X_OK) != 0) {
            if (notExecutable.empty()) {
                notExecutable = path;
            }
            return false;
        }
        if (IsScriptWithoutInterpreter(path)) {
            resolution->problem = ProgramProblem::ScriptWithoutInterpreter;
            std::memcpy(resolution->problemPath, path.c_str(), path.size() + 1);
        } else {
            std::memcpy(resolution->candidates.paths[0], path.c_str(), path.size() + 1);
            resolution->candidates.count = 1;
        }
        return true;
    };
    bool found = false;
    for (const std::string& path : ProgramPaths(split.words[0])) {
        found = consider(path);
        if (found) {
            break;
        }
    }
    if (!found && !notExecutable.empty()) {
        resolution->problem = ProgramProblem::NoExecutePermission;
        std::memcpy(resolution->problemPath, notExecutable.c_str(), notExecutable.size() + 1);
    }
}

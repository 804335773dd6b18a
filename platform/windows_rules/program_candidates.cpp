#include "platform/windows_rules/program_candidates.h"

#include <cstdio>
#include <cstring>

#include "platform/windows_rules/ascii.h"

namespace {

// The system appends ".exe" to a name whose last component has no dot.
bool HasExtension(const char* name, size_t length)
{
    for (size_t i = length; i > 0; --i) {
        char c = name[i - 1];
        if (c == '.') {
            return true;
        }
        if (c == '\\' || c == '/' || c == ':') {
            return false;
        }
    }
    return false;
}

void CopyText(char* buffer, size_t size, const char* text)
{
    std::snprintf(buffer, size, "%s", text);
}

// Looks up the first `length` characters of `line` as a program name; true
// with `path` filled when it names a file.
bool FindPrefix(const char* line, size_t length, FindProgramFile find, void* context, char (&path)[kPathSize])
{
    constexpr char kDefaultExtension[] = ".exe";
    char name[kPathSize];
    size_t extension = HasExtension(line, length) ? 0 : sizeof kDefaultExtension - 1;
    if (length == 0 || length + extension >= sizeof name) {
        return false;  // no name, or none that a file could have
    }
    std::memcpy(name, line, length);
    std::memcpy(name + length, kDefaultExtension, extension);
    name[length + extension] = '\0';
    return find(name, path, sizeof path, context);
}

void AddCandidate(ProgramCandidates* candidates, const char (&path)[kPathSize])
{
    if (candidates->count < kListedCandidates) {
        std::memcpy(candidates->paths[candidates->count], path, sizeof path);
    }
    ++candidates->count;
}

}  // namespace

bool NeedsProgramResolution(const char* commandLine)
{
    return commandLine[0] != '"' && std::strpbrk(commandLine, " \t") != nullptr;
}

void BeginResolution(const char* commandLine, ProgramResolution* resolution)
{
    resolution->candidates.count = 0;
    resolution->problem = ProgramProblem::None;
    resolution->problemPath[0] = '\0';
    resolution->rebuilt = false;
    resolution->applicationName[0] = '\0';
    CopyText(resolution->commandLine, sizeof resolution->commandLine, commandLine);
}

void ResolveWindowsProgram(const char* commandLine, FindProgramFile find, void* context, ProgramResolution* resolution)
{
    BeginResolution(commandLine, resolution);
    char path[kPathSize];

    if (commandLine[0] == '"') {
        // The quoted name alone, up to the closing quote or the end.
        const char* name = commandLine + 1;
        const char* close = std::strchr(name, '"');
        size_t length = close != nullptr ? static_cast<size_t>(close - name) : std::strlen(name);
        if (FindPrefix(name, length, find, context, path)) {
            AddCandidate(&resolution->candidates, path);
        }
        return;
    }

    // Every prefix that ends at a blank or at the end of the line, shortest first.
    size_t firstWordEnd = std::strcspn(commandLine, " \t");
    size_t candidateEnd = 0;
    for (size_t end = 0;; ++end) {
        if (commandLine[end] == '\0' || IsBlank(commandLine[end])) {
            if (FindPrefix(commandLine, end, find, context, path)) {
                if (resolution->candidates.count == 0) {
                    candidateEnd = end;
                }
                AddCandidate(&resolution->candidates, path);
            }
        }
        if (commandLine[end] == '\0') {
            break;
        }
    }

    const char* found = resolution->candidates.paths[0];
    if (resolution->candidates.count != 1 || candidateEnd == firstWordEnd || found[0] == '\0') {
        return;  // nothing to start, more than one, or the system finds it as it is
    }
    int length = std::snprintf(resolution->commandLine, sizeof resolution->commandLine, "\"%s\"%s", found,
                               commandLine + candidateEnd);
    if (length < 0 || static_cast<size_t>(length) >= sizeof resolution->commandLine) {
        return;  // cannot happen: the buffer holds the longest path and line
    }
    CopyText(resolution->applicationName, sizeof resolution->applicationName, found);
    resolution->rebuilt = true;
}

StartResult DecideStart(const ProgramResolution& resolution, ProgramCandidates* refused)
{
    if (resolution.candidates.count > 1) {
        *refused = resolution.candidates;
        return StartResult::Refused;
    }
    return resolution.candidates.count == 1 ? StartResult::Started : StartResult::Failed;
}

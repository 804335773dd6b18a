/*
 * Judges callers and servers from facts already gathered, and builds a pipe's name; no function
 * here asks the system anything.
 */
#include "platform/windows_rules/request_rules.h"

#include <cinttypes>
#include <cstdio>

bool PipeCallerMayAsk(const CallerToken& token)
{
    return token.read && !token.network && (token.system || token.administrators || token.schedulersAccount);
}

bool PipeServerIsScheduler(const PipeServer& server)
{
    if (!server.found || !server.inProgramFolder || !server.programName) {
        return false;
    }
    // The service needs no readable token; the other three facts count only when tokenRead holds.
    return server.theService || (server.tokenRead && (server.system || server.administrators || server.callersAccount));
}

bool MakeRequestPipeName(uint32_t volume, uint64_t index, char* name, size_t size)
{
    int length = std::snprintf(name, size, "\\\\.\\pipe\\VeskNT-%08" PRIx32 "-%016" PRIx64, volume, index);
    return length > 0 && static_cast<size_t>(length) < size;
}

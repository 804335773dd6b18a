// The accounts a test says may change a file or its folder.
#include <cstdio>

#include "platform/fake/internal.h"

namespace fake {

void SetUntrustedWriter(const std::string& path, const std::string& account, bool byFolder)
{
    if (account.empty()) {
        FakeState().untrustedWriters.erase(path);
    } else {
        FakeState().untrustedWriters[path] = {account, byFolder};
    }
}

}  // namespace fake

using namespace fake;

void PlatformJudgeFile(const char* path, TrustVerdict* verdict)
{
    *verdict = {Trust::Trusted, false, "", "", 0};
    auto writer = FakeState().untrustedWriters.find(path);
    if (writer != FakeState().untrustedWriters.end()) {
        verdict->trust = Trust::Untrusted;
        verdict->byFolder = writer->second.byFolder;
        std::snprintf(verdict->account, sizeof verdict->account, "%s", writer->second.account.c_str());
        std::snprintf(verdict->identity, sizeof verdict->identity, "%s", writer->second.account.c_str());
    }
}

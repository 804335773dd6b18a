// The accounts a test says may change a file or its folder, as the verdict
// of a file opened for the table or the settings gives them; and the
// service's account a run or a check counts, with what the test says it may
// not do.
#include "platform/fake/internal.h"

namespace fake {

void SetUntrustedWriter(const std::string& path, const std::string& account, bool byFolder, bool ownAccount)
{
    if (account.empty()) {
        FakeState().untrustedWriters.erase(path);
    } else {
        FakeState().untrustedWriters[path] = {account, byFolder, ownAccount};
    }
}

void SetServiceMayNot(const std::string& path, bool mayNot, bool missing)
{
    if (mayNot) {
        FakeState().serviceMayNot[path] = missing;
    } else {
        FakeState().serviceMayNot.erase(path);
    }
}

const std::string& CountedServiceAccount()
{
    return FakeState().serviceAccount;
}

}  // namespace fake

bool PlatformCountServiceAccount(const char* sid)
{
    fake::FakeState().serviceAccount = sid;
    return true;
}

namespace {

AccountMay ServiceMay(const char* path, bool* missing)
{
    const fake::State& state = fake::FakeState();
    auto mayNot = state.serviceMayNot.find(path);
    *missing = mayNot != state.serviceMayNot.end() && mayNot->second;
    if (state.serviceAccount.empty()) {
        return AccountMay::Unknown;
    }
    return mayNot != state.serviceMayNot.end() ? AccountMay::No : AccountMay::Yes;
}

}  // namespace

AccountMay PlatformServiceMayRun(const char* path)
{
    bool missing = false;
    return ServiceMay(path, &missing);
}

AccountMay PlatformServiceMayWriteIn(const char* folder, bool* missing)
{
    return ServiceMay(folder, missing);
}

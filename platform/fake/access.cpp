// The accounts a test says may change a file or its folder, as the verdict
// of a file opened for the table or the settings gives them.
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

// What the service commands print of a failure, and the code they return
// for it: the system's text, and for a want of rights what to do about it.
// (Under Wine every program has an administrator's rights, so a refusal is
// set here as the system would set it.)
#include <gtest/gtest.h>

#include <string>

#include "framework/messages.h"
#include "framework/service_registration.h"

namespace {

TEST(ServiceCommandsTest, AFailurePrintsItsTextAndReturnsItsCodeAndAWantOfRightsSaysWhatToDo)
{
    struct Case {
        DWORD code;
        bool needsAdministrator;
    };
    for (const Case& c : {Case{ERROR_ACCESS_DENIED, true}, Case{ERROR_SERVICE_DOES_NOT_EXIST, false}}) {
        SCOPED_TRACE(c.code);
        testing::internal::CaptureStdout();
        SetLastError(c.code);
        DWORD returned = ReportFailure(kConsoleOpenSCManagerFailed);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(returned, c.code);
        char hex[16];
        std::snprintf(hex, sizeof hex, "(0x%lx)\n", static_cast<unsigned long>(c.code));
        std::string first = printed.substr(0, printed.find('\n') + 1);
        EXPECT_EQ(first.rfind("OpenSCManager failed - ", 0), 0u) << printed;
        EXPECT_NE(first.find(hex), std::string::npos) << printed;
        EXPECT_EQ(printed.substr(first.size()), c.needsAdministrator ? kConsoleNeedsAdministrator : "");
    }
}

}  // namespace

// Who may ask the scheduler on Windows, and what a command believes is its
// scheduler, as tables of the facts the system gives: under Wine every
// process runs as one elevated administrator, so no other verdict can be
// seen for real. What Windows does with each fact is the platform's
// documentation's: a token of an administrator that is not elevated holds
// the Administrators group for denial only (CheckTokenMembership says no),
// a caller over the network holds NETWORK, and an anonymous client gives no
// token to read.
#include "platform/windows_rules/request_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RequestRulesTest, OnlyTheSystemAnElevatedAdministratorOrTheSchedulersAccountMayAskFromThisMachine)
{
    struct Case {
        const char* name;
        CallerToken token;
        bool mayAsk;
    };
    // read, network, system, administrators, schedulersAccount
    const Case cases[] = {
        {"LocalSystem", {true, false, true, true, false}, true},
        {"an elevated administrator", {true, false, false, true, false}, true},
        {"the scheduler's own account (NT SERVICE\\VeskNT, a job of the service)",
         {true, false, false, false, true},
         true},
        {"the scheduler's own account, an administrator too", {true, false, false, true, true}, true},
        {"an administrator from a console that is not elevated", {true, false, false, false, false}, false},
        {"a user", {true, false, false, false, false}, false},
        {"an anonymous client: no token", {false, false, false, false, false}, false},
        {"no token, whatever else was guessed", {false, false, true, true, true}, false},
        {"an administrator over the network", {true, true, false, true, false}, false},
        {"the system over the network", {true, true, true, true, false}, false},
        {"the scheduler's account over the network", {true, true, false, false, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PipeCallerMayAsk(c.token), c.mayAsk);
    }
}

TEST(RequestRulesTest, ACommandBelievesOnlyItsFoldersProgramRunByTheSystemAnAdministratorItselfOrAsTheService)
{
    struct Case {
        const char* name;
        PipeServer server;
        bool believed;
    };
    // found, inProgramFolder, programName, tokenRead, system, administrators, callersAccount, theService
    const Case cases[] = {
        {"the service as LocalSystem", {true, true, true, true, true, true, false, true}, true},
        {"the service as NT SERVICE\\VeskNT, whose token an administrator may not read",
         {true, true, true, false, false, false, false, true},
         true},
        {"-debug of an elevated administrator", {true, true, true, true, false, true, false, false}, true},
        {"-debug of the caller's own account", {true, true, true, true, false, false, true, false}, true},
        {"a pipe made first by a user's program elsewhere",
         {true, false, false, true, false, false, false, false},
         false},
        {"a user's program elsewhere, named VeskNT.exe", {true, false, true, true, false, false, false, false}, false},
        {"an administrator's program elsewhere", {true, false, false, true, false, true, false, false}, false},
        {"another program in the folder", {true, true, false, true, true, true, false, false}, false},
        {"the folder's program run by another user", {true, true, true, true, false, false, false, false}, false},
        {"the folder's program, its token unread and not the service",
         {true, true, true, false, false, false, false, false},
         false},
        {"a process the system does not name", {false, false, false, false, true, true, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PipeServerIsScheduler(c.server), c.believed);
    }
}

TEST(RequestRulesTest, ThePipeIsNamedByTheLockFilesVolumeAndIndexAlone)
{
    char name[64];
    ASSERT_TRUE(MakeRequestPipeName(0x0123abcdu, 0x4d2u, name, sizeof name));
    EXPECT_STREQ(name, "\\\\.\\pipe\\VeskNT-0123abcd-00000000000004d2");
    ASSERT_TRUE(MakeRequestPipeName(0xffffffffu, 0xffffffffffffffffull, name, sizeof name));
    EXPECT_STREQ(name, "\\\\.\\pipe\\VeskNT-ffffffff-ffffffffffffffff");
    // Every name of the folder gives the same lock file and so the same pipe;
    // two folders never share one.
    char other[64];
    ASSERT_TRUE(MakeRequestPipeName(0x0123abcdu, 0x4d3u, other, sizeof other));
    EXPECT_STRNE(name, other);
    EXPECT_FALSE(MakeRequestPipeName(1, 1, name, 20));
}

}  // namespace

// Which accounts -install -account NAME (and the package's SERVICEACCOUNT=)
// takes, how each is registered, and what a registration's account is: the
// rules as tables. Their use with the real service controller is
// tests/e2e/install_wine_test.sh.
#include "framework/service_account.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the parsing of account names to tables, from a typed name to the account a service is
// registered with. One test checks which spellings are taken and which canonical name each
// becomes, the next reads a registration's account back and compares accounts, and the last reads
// the account out of an argument list. A row starts from a fresh account, so the order of the rows
// doesn't matter. Asking for an account can fail, while reading one back always yields an account,
// of kind Other when the name is not recognised.
TEST(ServiceAccountTest, OnlyAccountsWithoutAPasswordAreTakenInTheirUsualSpellings)
{
    struct Case {
        const char* text;
        bool taken;
        AccountKind kind;
        const char* registered;  // the name the service is registered with
    };
    // A backslash is doubled in these literals, so "CORP\\$" is the six characters CORP\$. The
    // \xE9 escape ends only because the m after it is no hex digit; a letter from a to f there
    // would be read into the escape.
    const Case cases[] = {
        {"LocalSystem", true, AccountKind::LocalSystem, "LocalSystem"},
        {"localsystem", true, AccountKind::LocalSystem, "LocalSystem"},
        {".\\LocalSystem", true, AccountKind::LocalSystem, "LocalSystem"},
        {"NT AUTHORITY\\SYSTEM", true, AccountKind::LocalSystem, "LocalSystem"},
        {"NT AUTHORITY\\LocalService", true, AccountKind::LocalService, "NT AUTHORITY\\LocalService"},
        {"nt authority\\local service", true, AccountKind::LocalService, "NT AUTHORITY\\LocalService"},
        {"LocalService", true, AccountKind::LocalService, "NT AUTHORITY\\LocalService"},
        {"Local Service", true, AccountKind::LocalService, "NT AUTHORITY\\LocalService"},
        {"NT AUTHORITY\\NetworkService", true, AccountKind::NetworkService, "NT AUTHORITY\\NetworkService"},
        {"NT AUTHORITY\\NETWORK SERVICE", true, AccountKind::NetworkService, "NT AUTHORITY\\NetworkService"},
        {"networkservice", true, AccountKind::NetworkService, "NT AUTHORITY\\NetworkService"},
        {"NT SERVICE\\VeskNT", true, AccountKind::Virtual, "NT SERVICE\\VeskNT"},
        {"nt service\\vesknt", true, AccountKind::Virtual, "NT SERVICE\\VeskNT"},
        // Managed service accounts of a domain keep their spelling.
        {"CORP\\vesk-gmsa$", true, AccountKind::Managed, "CORP\\vesk-gmsa$"},
        {"corp.example.com\\Vesk_1$", true, AccountKind::Managed, "corp.example.com\\Vesk_1$"},
        // An account with a password, which is never taken.
        {"CORP\\alice", false, AccountKind::Other, ""},
        {".\\Administrator", false, AccountKind::Other, ""},
        {"Administrator", false, AccountKind::Other, ""},
        {"alice@corp.example.com", false, AccountKind::Other, ""},
        // The virtual account of another service, or an account of the system's
        // that no service runs as.
        {"NT SERVICE\\Other", false, AccountKind::Other, ""},
        {"NT SERVICE\\VeskNTx", false, AccountKind::Other, ""},
        {"NT AUTHORITY\\ANONYMOUS LOGON", false, AccountKind::Other, ""},
        {"NT AUTHORITY\\LocalServic", false, AccountKind::Other, ""},
        {" LocalSystem", false, AccountKind::Other, ""},
        {"LocalSystem ", false, AccountKind::Other, ""},
        // What is no managed account: no domain, a domain of the system's, no
        // name, a second dollar sign or characters no account name holds.
        {"gmsa$", false, AccountKind::Other, ""},
        {"\\gmsa$", false, AccountKind::Other, ""},
        {".\\gmsa$", false, AccountKind::Other, ""},
        {"BUILTIN\\gmsa$", false, AccountKind::Other, ""},
        {"NT AUTHORITY\\gmsa$", false, AccountKind::Other, ""},
        {"CORP\\$", false, AccountKind::Other, ""},
        {"CORP\\gmsa$$", false, AccountKind::Other, ""},
        {"CORP\\g msa$", false, AccountKind::Other, ""},
        {"CORP\\sub\\gmsa$", false, AccountKind::Other, ""},
        {"CORP\\\"gmsa$", false, AccountKind::Other, ""},
        {"CORP\\g\xE9msa$", false, AccountKind::Other, ""},
        {"CORP\\gmsa$ ", false, AccountKind::Other, ""},
        {"", false, AccountKind::Other, ""},
    };
    for (const Case& c : cases) {
        // Starts with a kind and a name that no taken row expects, so a call that returns true
        // without filling in both fails the checks below.
        ServiceAccount account{AccountKind::Other, "untouched"};
        // The quotes in the message make the rows with a leading or trailing space, and the empty
        // one, readable in a failure.
        EXPECT_EQ(ParseServiceAccount(c.text, &account), c.taken) << "\"" << c.text << "\"";
        // For a refused name only the return value is checked; the Other and "" in those rows are
        // fillers.
        if (c.taken) {
            EXPECT_EQ(account.kind, c.kind) << c.text;
            // The comparison is case-sensitive: "nt service\\vesknt" has to come out as "NT
            // SERVICE\\VeskNT", not merely match it.
            EXPECT_STREQ(account.name, c.registered) << c.text;
        }
    }
    // A managed account's name as long as the system takes, and one longer.
    std::string longest = "CORP\\" + std::string(249, 'a') + "$";
    ServiceAccount account;
    EXPECT_TRUE(ParseServiceAccount(longest.c_str(), &account));
    EXPECT_FALSE(ParseServiceAccount((longest + "a$").c_str(), &account));
}

// A null or empty name reads as LocalSystem here, although the parser above refuses an empty one.
// A name the parser would refuse, such as CORP\alice, comes back unchanged with the kind Other.
TEST(ServiceAccountTest, ARegistrationsAccountIsKnownByAnySpellingAndOthersKeepTheirName)
{
    struct Case {
        const char* objectName;
        AccountKind kind;
        const char* name;
    };
    const Case cases[] = {
        {nullptr, AccountKind::LocalSystem, "LocalSystem"},
        {"", AccountKind::LocalSystem, "LocalSystem"},
        {"LocalSystem", AccountKind::LocalSystem, "LocalSystem"},
        {"NT Authority\\LocalService", AccountKind::LocalService, "NT AUTHORITY\\LocalService"},
        {"NT SERVICE\\VeskNT", AccountKind::Virtual, "NT SERVICE\\VeskNT"},
        {"CORP\\gmsa$", AccountKind::Managed, "CORP\\gmsa$"},
        // An account an administrator set by other means, kept as it is.
        {".\\svc-vesk", AccountKind::Other, ".\\svc-vesk"},
        {"CORP\\alice", AccountKind::Other, "CORP\\alice"},
    };
    for (const Case& c : cases) {
        ServiceAccount account = RegisteredAccount(c.objectName);
        EXPECT_EQ(account.kind, c.kind) << (c.objectName != nullptr ? c.objectName : "(none)");
        EXPECT_STREQ(account.name, c.name);
    }
    EXPECT_TRUE(SameAccount(RegisteredAccount("NT AUTHORITY\\Local Service"), RegisteredAccount("LocalService")));
    // A managed account keeps the spelling it was given, so these two names still differ in case
    // and the comparison itself has to ignore it.
    EXPECT_TRUE(SameAccount(RegisteredAccount("CORP\\GMSA$"), RegisteredAccount("corp\\gmsa$")));
    // Both are of the kind Managed, so equal kinds are not enough: the names count too.
    EXPECT_FALSE(SameAccount(RegisteredAccount("CORP\\gmsa$"), RegisteredAccount("CORP\\other$")));
    EXPECT_FALSE(SameAccount(RegisteredAccount(nullptr), RegisteredAccount("NT SERVICE\\VeskNT")));
    EXPECT_FALSE(SameAccount(RegisteredAccount("LocalService"), RegisteredAccount("NetworkService")));
}

// Only the first argument is looked at for the switch, with a dash, a slash or neither and in any
// case, but as a whole word: "-accounts" is passed over. Once the switch is there, a missing,
// empty or unacceptable name is Refused instead of None.
TEST(ServiceAccountTest, InstallReadsTheAccountBehindItAndPassesOverAnythingElse)
{
    struct Case {
        std::vector<const char*> arguments;  // after -install
        AccountRequest request;
        const char* name;
        bool says;  // prints why it is refused
    };
    const Case cases[] = {
        {{}, AccountRequest::None, "", false},
        {{"-debug"}, AccountRequest::None, "", false},  // as ever: -install -debug installs
        {{"-accounts", "LocalService"}, AccountRequest::None, "", false},
        {{"LocalService"}, AccountRequest::None, "", false},
        {{"-account", "LocalService"}, AccountRequest::Given, "NT AUTHORITY\\LocalService", false},
        {{"/ACCOUNT", "nt service\\vesknt", "ignored"}, AccountRequest::Given, "NT SERVICE\\VeskNT", false},
        {{"account", "CORP\\gmsa$"}, AccountRequest::Given, "CORP\\gmsa$", false},
        {{"-account"}, AccountRequest::Refused, "", true},
        {{"-account", ""}, AccountRequest::Refused, "", true},
        {{"-account", "CORP\\alice"}, AccountRequest::Refused, "", true},
        {{"-debug", "-account", "CORP\\alice"}, AccountRequest::None, "", false},
    };
    for (const Case& c : cases) {
        std::vector<char*> arguments;
        for (const char* argument : c.arguments) {
            // The cast only fits the char** parameter; the strings are literals, so the callee
            // must not write to them.
            arguments.push_back(const_cast<char*>(argument));
        }
        testing::internal::CaptureStdout();
        ServiceAccount account{AccountKind::Other, ""};
        AccountRequest request = ReadAccountRequest(static_cast<int>(arguments.size()), arguments.data(), &account);
        // The capture ends before the first expectation, since googletest prints failures to
        // stdout and they would otherwise be swallowed.
        std::string printed = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        EXPECT_EQ(request, c.request);
        // Checks both ways: a refusal has to print something, and None and Given have to stay
        // silent.
        EXPECT_EQ(!printed.empty(), c.says) << printed;
        if (c.request == AccountRequest::Given) {
            EXPECT_STREQ(account.name, c.name);
        }
        // Leaves out the row with "-account" alone, which has no second argument to quote.
        if (c.says && c.arguments.size() > 1) {
            // With a start position of 0, rfind can match only at the beginning, so 0 means the
            // output starts with this text. For the empty name that is the text from the space
            // before "is" on.
            EXPECT_EQ(printed.rfind(std::string(c.arguments[1]) + " is no account the service can run as", 0), 0u)
                << printed;
        }
    }
}

}  // namespace

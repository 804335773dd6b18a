// The accounts the service may run as, by name: the rules of -install's
// -account NAME and of the package's SERVICEACCOUNT=, and what a
// registration's account is. None of them has a password, so none is ever
// given on a command line or kept. Portable, so that the rules run as tables
// on every build; the Windows side (account_sid.cpp) finds their SIDs.
#pragma once

#include <cstddef>

// The longest account name taken: a domain, a backslash and a name.
inline constexpr size_t kAccountNameSize = 256;

enum class AccountKind {
    LocalSystem,     // the default, as ever
    LocalService,    // NT AUTHORITY\LocalService, shared with other services
    NetworkService,  // NT AUTHORITY\NetworkService, shared with other services
    Virtual,         // NT SERVICE\VeskNT, the service's alone
    Managed,         // DOMAIN\name$, a managed service account of the domain's
    Other,           // any other account an administrator set by other means
};

struct ServiceAccount {
    AccountKind kind;
    // The name as the service is registered with it: one spelling for each
    // kind but Managed and Other, which keep theirs.
    char name[kAccountNameSize];
};

// Reads NAME of -account NAME: LocalSystem (also .\LocalSystem and
// NT AUTHORITY\SYSTEM), NT AUTHORITY\LocalService and
// NT AUTHORITY\NetworkService (also without NT AUTHORITY\, and as
// Local Service and Network Service), NT SERVICE\VeskNT, or DOMAIN\name$;
// letter case aside. False for anything else, an account that needs a
// password among them.
bool ParseServiceAccount(const char* text, ServiceAccount* account);

// The account of a registration, as the service controller gives its name
// (none, or empty, for LocalSystem); a name of no kind above is Other.
ServiceAccount RegisteredAccount(const char* objectName);

// True when `a` and `b` are the same account, whatever their spellings.
bool SameAccount(const ServiceAccount& a, const ServiceAccount& b);

// The exit status of an -install whose account is refused, the system's
// ERROR_INVALID_SERVICE_ACCOUNT.
inline constexpr int kAccountRefusedStatus = 1057;

// What follows -install on its command line, the `count` arguments after it:
// -account NAME (the word selected as the command words are) asks for NAME's
// account; anything else is passed over, as ever. Refused, after the reason
// is printed, for -account without a NAME or with one that
// ParseServiceAccount refuses.
enum class AccountRequest { None, Given, Refused };
AccountRequest ReadAccountRequest(int count, char* const* arguments, ServiceAccount* account);

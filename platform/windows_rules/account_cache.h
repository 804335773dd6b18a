// What the access rule learns of an account that an owner or an access list
// names, where that may take a domain controller: the account's name, and
// whether it is a member of the Administrators group, which the rule
// honours. Each account's facts are kept for kAccountFactsLifetimeMs; a
// lookup runs on a thread of its own and is waited for kAccountLookupWaitMs
// at most, so that a slow or absent domain controller never holds a
// minute's starts back for longer, and a removed administrator stops being
// trusted within the lifetime. Used on the scheduler's thread and in the
// table check, one at a time.
#pragma once

#include <cstdint>

struct AccountFacts {
    bool known = false;          // the lookup answered, in time
    bool administrator = false;  // a member of the Administrators group, directly or through a group
    char name[256] = "";         // "DOMAIN\name" as the system names it; "" when it could not
};
// Looks an account up by its SID given as text. It runs on a thread of its
// own and may take any time, or never end.
using AccountLookup = AccountFacts (*)(const char* sid);

inline constexpr int64_t kAccountFactsLifetimeMs = 10 * 60 * 1000;
inline constexpr uint32_t kAccountLookupWaitMs = 1000;

// The facts of `sid` at `now`, milliseconds of a clock that no setting
// moves: those kept, while younger than the lifetime; else those a lookup
// gives within `waitMs`, kept from then on, a failed lookup's too. A lookup
// that takes longer is not waited for and not started again while it runs:
// until it answers, the facts are not known, which counts as no member.
AccountFacts AskAccount(const char* sid, int64_t now, AccountLookup lookup, uint32_t waitMs = kAccountLookupWaitMs);

// Every fact forgotten, as when the process begins; a lookup under way
// goes on, and its answer is dropped.
void ForgetAccounts();

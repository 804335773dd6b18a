// The SIDs of the accounts the service may run as, which the rights of the
// program's folder name, and the account the service is registered with.
#pragma once

#include "framework/service_account.h"
#include "platform/win32/win32_names.h"

inline constexpr size_t kSidTextSize = 192;

// The SID of `account` as text ("S-1-5-19") into `sid`: the built-in
// accounts' own, the virtual account's as the system names it once the
// service exists, and a managed or other account's as the system looks it
// up. NO_ERROR, or the lookup's error.
DWORD FindAccountSid(const ServiceAccount& account, char (&sid)[kSidTextSize]);

// The SID of the virtual account NT SERVICE\<name>, made as Windows makes it:
// S-1-5-80, then the SHA-1 of the name in capitals, as UTF-16, read as five
// numbers. `name` is plain ASCII. False when the system cannot hash.
bool ServiceSid(const char* name, char (&sid)[kSidTextSize]);

// The account the service VeskNT is registered with; false when there is no
// such service or its registration cannot be read.
bool RegisteredServiceAccount(ServiceAccount* account);

// The account of the service VeskNT where it is registered for `program`,
// with its SID ("" where the system cannot find it); false where there is no
// such service, its registration cannot be read, or it is another program's.
bool ServiceAccountOfProgram(const char* program, ServiceAccount* account, char (&sid)[kSidTextSize]);

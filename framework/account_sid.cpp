// The SIDs of the service's accounts. The virtual account NT SERVICE\VeskNT
// is known to the system only while the service exists, so -install looks it
// up after the service is registered; where the system's lookup cannot name
// it (Wine knows no NT SERVICE accounts), its SID is made by the rule that
// Windows makes it by.
#include "framework/account_sid.h"

#include <sddl.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>

#include "framework/service_commands.h"
#include "framework/service_names.h"
#include "framework/service_registration.h"

namespace {

// These well-known SIDs are the same on every Windows system, so the built-in accounts need no
// lookup, and their names, which differ by language, do not matter.
constexpr char kLocalSystemSid[] = "S-1-5-18";
constexpr char kLocalServiceSid[] = "S-1-5-19";
constexpr char kNetworkServiceSid[] = "S-1-5-20";

// Asks the system for the SID of `name` and turns it into text. `sid` is written only on success;
// otherwise the error of the call that failed is returned.
DWORD LookUpSid(const char* name, char (&sid)[kSidTextSize])
{
    BYTE found[SECURITY_MAX_SID_SIZE];
    DWORD foundSize = sizeof found;
    // The domain is not used afterwards, but the lookup fails without room to write it.
    char domain[256];
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountNameA(nullptr, name, found, &foundSize, domain, &domainSize, &use)) {
        return GetLastError();
    }
    char* text = nullptr;
    if (!ConvertSidToStringSidA(found, &text)) {
        return GetLastError();
    }
    std::snprintf(sid, sizeof sid, "%s", text);
    // The text was allocated by the conversion, and the caller of that function has to free it
    // with LocalFree.
    LocalFree(text);
    return NO_ERROR;
}

}  // namespace

bool ServiceSid(const char* name, char (&sid)[kSidTextSize])
{
    // The name in capitals as UTF-16 (little-endian, as Windows keeps it).
    BYTE text[2 * kAccountNameSize];
    size_t length = std::strlen(name);
    // The buffer holds two bytes for each of kAccountNameSize characters, so a longer name is
    // refused before anything is written.
    if (length >= kAccountNameSize) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        // Only a-z is changed, whatever the locale: 'v' (0x76) becomes 'V' (0x56) and is stored as
        // the bytes 56 00. The zero high byte is right for ASCII alone.
        char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        text[2 * i] = static_cast<BYTE>(c);
        text[2 * i + 1] = 0;
    }
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[20];
    DWORD digestSize = sizeof digest;
    // Each step runs only if the one before it succeeded, and the handles start at zero, so the
    // code below can tell which of them to release. CRYPT_VERIFYCONTEXT asks for no stored key
    // container, which hashing does not need.
    bool hashed = CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                  CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
                  CryptHashData(hash, text, static_cast<DWORD>(2 * length), 0) &&
                  CryptGetHashParam(hash, HP_HASHVAL, digest, &digestSize, 0) && digestSize == sizeof digest;
    // The hash belongs to the provider and is destroyed before the provider is released.
    if (hash != 0) {
        CryptDestroyHash(hash);
    }
    if (provider != 0) {
        CryptReleaseContext(provider, 0);
    }
    if (!hashed) {
        return false;
    }
    unsigned long parts[5];
    for (int i = 0; i < 5; ++i) {
        // Four bytes make one number, lowest byte first: 01 02 00 00 gives 1 + 2 * 256 = 513. The
        // casts come before the shifts so that a high byte of 0x80 or more does not run into the
        // sign bit of an int.
        parts[i] = static_cast<unsigned long>(digest[4 * i]) | static_cast<unsigned long>(digest[4 * i + 1]) << 8 |
                   static_cast<unsigned long>(digest[4 * i + 2]) << 16 |
                   static_cast<unsigned long>(digest[4 * i + 3]) << 24;
    }
    // Five numbers of at most ten digits, each behind a hyphen, after the eight characters of
    // "S-1-5-80" make at most 63 characters, well within kSidTextSize.
    std::snprintf(sid, sizeof sid, "S-1-5-80-%lu-%lu-%lu-%lu-%lu", parts[0], parts[1], parts[2], parts[3], parts[4]);
    return true;
}

DWORD FindAccountSid(const ServiceAccount& account, char (&sid)[kSidTextSize])
{
    switch (account.kind) {
    case AccountKind::LocalSystem:
        std::snprintf(sid, sizeof sid, "%s", kLocalSystemSid);
        return NO_ERROR;
    case AccountKind::LocalService:
        std::snprintf(sid, sizeof sid, "%s", kLocalServiceSid);
        return NO_ERROR;
    case AccountKind::NetworkService:
        std::snprintf(sid, sizeof sid, "%s", kNetworkServiceSid);
        return NO_ERROR;
    case AccountKind::Virtual: {
        DWORD error = LookUpSid(account.name, sid);
        // The SID is computed only when the system does not know the name; another error is
        // returned as it is. The rule hashes the service's name alone, hence kServiceName and not
        // the account's name. If hashing fails too, the caller gets ERROR_NONE_MAPPED.
        if (error == ERROR_NONE_MAPPED && ServiceSid(kServiceName, sid)) {
            return NO_ERROR;
        }
        return error;
    }
    case AccountKind::Managed:
    case AccountKind::Other:
        break;
    }
    return LookUpSid(account.name, sid);
}

bool RegisteredServiceAccount(ServiceAccount* account)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager != nullptr ? OpenServiceA(manager, kServiceName, SERVICE_QUERY_CONFIG) : nullptr;
    // 8 KB is the most that QueryServiceConfigA returns. The strings of the configuration lie in
    // this same buffer, so the account has to be read from it before the function returns.
    alignas(QUERY_SERVICE_CONFIGA) char buffer[8 * 1024];
    QUERY_SERVICE_CONFIGA* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    DWORD needed = 0;
    bool read = service != nullptr && QueryServiceConfigA(service, config, sizeof buffer, &needed);
    if (read) {
        *account = RegisteredAccount(config->lpServiceStartName);
    }
    if (service != nullptr) {
        CloseServiceHandle(service);
    }
    if (manager != nullptr) {
        CloseServiceHandle(manager);
    }
    return read;
}

bool ServiceAccountOfProgram(const char* program, ServiceAccount* account, char (&sid)[kSidTextSize])
{
    // Rights that every account has to a service's configuration: the check
    // needs no administrator to judge as the service does.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager != nullptr ? OpenServiceA(manager, kServiceName, SERVICE_QUERY_CONFIG) : nullptr;
    RegisteredService registered{};
    // Stays so when the service cannot be opened, which makes the function return false below.
    registered.registration = Registration::Unreadable;
    if (service != nullptr) {
        ReadRegistration(service, program, &registered);
        CloseServiceHandle(service);
    }
    if (manager != nullptr) {
        CloseServiceHandle(manager);
    }
    if (registered.registration != Registration::ForProgram) {
        return false;
    }
    *account = registered.account;
    // A failed lookup may leave `sid` unwritten, so it is emptied here; the account is still known
    // and the result is still true.
    if (FindAccountSid(*account, sid) != NO_ERROR) {
        sid[0] = '\0';
    }
    return true;
}

// Fills `service` with the account and SID of the service registered for the running program. On
// false `service` is left untouched; on true its SID may still be empty.
bool FindServiceForCheck(CheckedService* service)
{
    char program[kPathSize];
    ServiceAccount account;
    char sid[kSidTextSize];
    if (!ThisProgram(program) || !ServiceAccountOfProgram(program, &account, sid)) {
        return false;
    }
    std::snprintf(service->account, sizeof service->account, "%s", account.name);
    std::snprintf(service->sid, sizeof service->sid, "%s", sid);
    return true;
}

#include "framework/service_account.h"

#include <cstdio>
#include <cstring>

#include "framework/command_words.h"
#include "framework/messages.h"
#include "framework/service_names.h"
#include "platform/windows_rules/ascii.h"

namespace {

constexpr char kLocalSystem[] = "LocalSystem";
constexpr char kLocalService[] = "NT AUTHORITY\\LocalService";
constexpr char kNetworkService[] = "NT AUTHORITY\\NetworkService";

struct Spelling {
    const char* text;
    AccountKind kind;
};
// Each built-in account as administrators write it: the service controller's
// own names, and the names the system gives them when it names their SIDs.
constexpr Spelling kSpellings[] = {
    {"LocalSystem", AccountKind::LocalSystem},
    {".\\LocalSystem", AccountKind::LocalSystem},
    {"NT AUTHORITY\\SYSTEM", AccountKind::LocalSystem},
    {"NT AUTHORITY\\LocalService", AccountKind::LocalService},
    {"NT AUTHORITY\\Local Service", AccountKind::LocalService},
    {"LocalService", AccountKind::LocalService},
    {"Local Service", AccountKind::LocalService},
    {"NT AUTHORITY\\NetworkService", AccountKind::NetworkService},
    {"NT AUTHORITY\\Network Service", AccountKind::NetworkService},
    {"NetworkService", AccountKind::NetworkService},
    {"Network Service", AccountKind::NetworkService},
};

// Domains of the system's own accounts, where no managed account lives.
constexpr const char* kSystemDomains[] = {".", "NT AUTHORITY", "NT SERVICE", "BUILTIN"};

// A character of the names taken: none of the separators of names and
// paths, the wildcards, the blank, the controls, anything outside plain
// ASCII, nor the dollar sign, which only ends a managed account's name.
bool IsNameCharacter(char c)
{
    unsigned char byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && std::strchr("\\/:*?\"<>|[];=,+@$", c) == nullptr;
}

bool AreNameCharacters(const char* begin, const char* end)
{
    for (const char* c = begin; c != end; ++c) {
        if (!IsNameCharacter(*c)) {
            return false;
        }
    }
    return true;
}

bool EqualsPartIgnoringAsciiCase(const char* begin, const char* end, const char* word)
{
    size_t length = static_cast<size_t>(end - begin);
    if (std::strlen(word) != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (FoldAsciiCase(begin[i]) != FoldAsciiCase(word[i])) {
            return false;
        }
    }
    return true;
}

// DOMAIN\name$: a domain of its own, a name and one dollar sign at its end,
// the form Windows gives managed service accounts; they need no password.
bool IsManagedAccountName(const char* text)
{
    const char* separator = std::strchr(text, '\\');
    size_t length = std::strlen(text);
    if (separator == nullptr || separator == text || length >= kAccountNameSize || text[length - 1] != '$') {
        return false;
    }
    const char* name = separator + 1;
    const char* dollar = text + length - 1;
    if (name == dollar || !AreNameCharacters(text, separator) || !AreNameCharacters(name, dollar)) {
        return false;
    }
    for (const char* domain : kSystemDomains) {
        if (EqualsPartIgnoringAsciiCase(text, separator, domain)) {
            return false;
        }
    }
    return true;
}

void SetAccount(ServiceAccount* account, AccountKind kind, const char* name)
{
    account->kind = kind;
    std::snprintf(account->name, sizeof account->name, "%s", name);
}

}  // namespace

bool ParseServiceAccount(const char* text, ServiceAccount* account)
{
    for (const Spelling& spelling : kSpellings) {
        if (EqualsIgnoringAsciiCase(text, spelling.text)) {
            const char* name = spelling.kind == AccountKind::LocalSystem    ? kLocalSystem
                               : spelling.kind == AccountKind::LocalService ? kLocalService
                                                                            : kNetworkService;
            SetAccount(account, spelling.kind, name);
            return true;
        }
    }
    char virtualAccount[kAccountNameSize];
    std::snprintf(virtualAccount, sizeof virtualAccount, "NT SERVICE\\%s", kServiceName);
    if (EqualsIgnoringAsciiCase(text, virtualAccount)) {
        SetAccount(account, AccountKind::Virtual, virtualAccount);
        return true;
    }
    if (IsManagedAccountName(text)) {
        SetAccount(account, AccountKind::Managed, text);
        return true;
    }
    return false;
}

ServiceAccount RegisteredAccount(const char* objectName)
{
    ServiceAccount account;
    if (objectName == nullptr || objectName[0] == '\0') {
        SetAccount(&account, AccountKind::LocalSystem, kLocalSystem);
    } else if (!ParseServiceAccount(objectName, &account)) {
        SetAccount(&account, AccountKind::Other, objectName);
    }
    return account;
}

bool SameAccount(const ServiceAccount& a, const ServiceAccount& b)
{
    return a.kind == b.kind && EqualsIgnoringAsciiCase(a.name, b.name);
}

AccountRequest ReadAccountRequest(int count, char* const* arguments, ServiceAccount* account)
{
    if (count < 1 || !SelectsCommandWord(arguments[0], kWordAccount)) {
        return AccountRequest::None;
    }
    if (count < 2) {
        std::printf(kConsoleAccountMissing, kAccountChoices);
        return AccountRequest::Refused;
    }
    if (!ParseServiceAccount(arguments[1], account)) {
        std::printf(kConsoleAccountRefused, arguments[1], kAccountChoices);
        return AccountRequest::Refused;
    }
    return AccountRequest::Given;
}

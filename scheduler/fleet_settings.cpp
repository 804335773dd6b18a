/*
 * Turns the Fleet section into checked settings, or names the first setting that stopped it.
 * ReadFleetSettings hands a Reader to ReadSection, which takes endpoints, prefix, host and
 * timeout, then calls ReadFiles for TLS and ReadUser for the login. A step that fails has already
 * written its problem through Reader::Refuse, so its callers just pass the false up. The steps
 * fill `fleet` in place; ReadFleetSettings clears it after a refusal and sets `on` last, so a
 * half-read section never comes out as one in force.
 */
#include "scheduler/fleet_settings.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/http.h"
#include "platform/windows_rules/ascii.h"
#include "scheduler/guarded_files.h"
#include "scheduler/log_messages.h"
#include "scheduler/program_folder.h"
#include "scheduler/scheduler_limits.h"

namespace {

// The buffer size for a key's value. Endpoints and file names have sizes of their own; the rest
// get 63 + 2 = 65, which also holds a thumbprint written as 20 pairs with blanks between them, 40
// + 19 = 59 characters.
uint32_t FleetValueSize(const char* key)
{
    if (std::strcmp(key, kEndpointsKey) == 0) {
        return kFleetEndpointsValueSize;
    }
    bool path = std::strcmp(key, kCAFileKey) == 0 || std::strcmp(key, kCertFileKey) == 0 ||
                std::strcmp(key, kKeyFileKey) == 0 || std::strcmp(key, kPasswordFileKey) == 0;
    return path ? static_cast<uint32_t>(kPathSize) : static_cast<uint32_t>(kMaxFleetNameLength + 2);
}

struct Reader {
    SettingsHandle settings;
    FleetSettingProblem* problem;

    // The value of `key`: false when it is missing (`*value` empty) or too
    // long, which is a problem.
    bool Read(const char* key, std::string* value)
    {
        std::vector<char> text(FleetValueSize(key));
        SettingRead read = ReadSettingValue(settings, kFleetSection, key, text.data(), FleetValueSize(key));
        value->clear();
        if (read == SettingRead::TooLong) {
            return Refuse(key, text.data(), kLogFleetValueTooLong);
        }
        // A missing key is no problem here: `*value` stays empty and the result is true, so the
        // caller decides whether that means a default, a feature left out or a refusal.
        if (read == SettingRead::Taken) {
            *value = text.data();
        }
        return true;
    }

    // Returns false in every case, so that a check can record its problem and leave in one return.
    // The problem keeps `key` as a bare pointer, which must outlive it; the callers pass the
    // constant key names.
    bool Refuse(const char* key, const std::string& value, const char* why)
    {
        problem->key = key;
        problem->value = value;
        problem->why = why;
        return false;
    }
};

bool StartsWithIgnoringCase(const std::string& text, const char* start)
{
    size_t length = std::strlen(start);
    if (text.size() < length) {
        return false;
    }
    return EqualsIgnoringAsciiCase(text.substr(0, length).c_str(), start);
}

// Printable ASCII without blanks: what a name in a key, a value of the
// store or a log line may hold without doubt.
bool IsPlainName(const std::string& text)
{
    if (text.empty() || text.size() > kMaxFleetNameLength) {
        return false;
    }
    for (char c : text) {
        // A byte above 127 fails either way: as a negative number below the blank where char is
        // signed, as one above '~' where it is not.
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// Letters, digits, "-", "_", "." and "/" between them, as etcd's keys are
// usually written; no "/" at either end and none doubled, so that every
// host makes the same key of it.
bool IsPrefix(const std::string& text)
{
    // IsPlainName comes first because it refuses the empty string, on which front() and back() may
    // not be called.
    if (!IsPlainName(text) || text.front() == '/' || text.back() == '/' || text.find("//") != std::string::npos) {
        return false;
    }
    for (char c : text) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter && c != '-' && c != '_' && c != '.' && c != '/') {
            return false;
        }
    }
    return true;
}

// The members, separated by commas or blanks; each an http:// or https://
// address with something after its scheme.
bool SplitEndpoints(const std::string& text, std::vector<std::string>* endpoints)
{
    endpoints->clear();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(", \t", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > at) {
            std::string member = text.substr(at, end - at);
            bool http = StartsWithIgnoringCase(member, "http://") && member.size() > 7;
            bool https = StartsWithIgnoringCase(member, "https://") && member.size() > 8;
            // A ninth member refuses the whole value instead of being dropped. The members found
            // so far stay in `*endpoints`, so a caller must not use it after false.
            if ((!http && !https) || endpoints->size() == kMaxFleetEndpoints) {
                return false;
            }
            for (char c : member) {
                if (c <= ' ' || c > '~') {
                    return false;
                }
            }
            endpoints->push_back(member);
        }
        // After the last member this is one past the size, which ends the loop.
        at = end + 1;
    }
    return !endpoints->empty();
}

// 40 hexadecimal digits, blanks between them passed over.
bool IsThumbprint(const std::string& text)
{
    int digits = 0;
    for (char c : text) {
        if (c == ' ') {
            continue;
        }
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
        ++digits;
    }
    return digits == 40;
}

// A file named by a setting: as written when it is a full path, else beside
// the settings file.
std::string BesideSettings(const char* settingsPath, const std::string& name)
{
    if (PlatformIsFullPath(name.c_str())) {
        return name;
    }
    const char* slash = std::strrchr(settingsPath, '/');
    const char* backslash = std::strrchr(settingsPath, '\\');
    const char* last = slash > backslash ? slash : backslash;
    // The + 1 keeps the slash: with settings at "/etc/vesk.ini", "ca.pem" becomes "/etc/ca.pem". A
    // settings path without a slash gives an empty folder, and the name stays relative to the
    // current directory.
    std::string folder = last != nullptr ? std::string(settingsPath, static_cast<size_t>(last - settingsPath + 1)) : "";
    return folder + name;
}

// Opens a secret file by handle and judges it as the settings are judged;
// its first line (up to `limit` bytes) into `*content` when it may be used.
bool ReadSecretFile(const std::string& path, size_t limit, std::string* content, const char** why)
{
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath(path.c_str(), FileUse::Settings, &verdict);
    if (!MayUseFile(GuardedFile::FleetSecret, path.c_str(), verdict)) {
        // A file can be refused and still be open, so the handle is closed on this way out too.
        if (file != kNoFile) {
            PlatformCloseFile(file);
        }
        *why = verdict.trust == Trust::Unopened ? kLogFleetFileUnopened : kLogFleetFileRefused;
        return false;
    }
    // Room for the longest line, its CR and LF, and one byte more: with a limit of 255 the buffer
    // has 258, and the longest password with its line end takes 257. A full buffer without a line
    // end therefore means that the line is too long.
    std::vector<char> buffer(limit + 3);
    size_t length = 0;
    bool read = PlatformReadFile(file, buffer.data(), buffer.size(), &length);
    PlatformCloseFile(file);
    if (!read) {
        *why = kLogFleetFileUnopened;
        return false;
    }
    std::string text(buffer.data(), length);
    size_t end = text.find_first_of("\r\n");
    if (end == std::string::npos && length == buffer.size()) {
        *why = kLogFleetPasswordTooLong;
        return false;
    }
    text.resize(end != std::string::npos ? end : text.size());
    if (text.size() > limit) {
        *why = kLogFleetPasswordTooLong;
        return false;
    }
    *content = text;
    return true;
}

bool ReadFiles(Reader& reader, const char* settingsPath, FleetSettings* fleet)
{
    FleetStoreSettings& store = fleet->store;
    std::string authority, certificate, key, thumbprint;
    if (!reader.Read(kCAFileKey, &authority) || !reader.Read(kCertFileKey, &certificate) ||
        !reader.Read(kKeyFileKey, &key) || !reader.Read(kThumbprintKey, &thumbprint)) {
        return false;
    }
    // The platform's HTTP takes TLS settings either as files or as a thumbprint. A setting of the
    // other kind is refused, not ignored.
    if (PlatformHttpTlsByFiles()) {
        if (!thumbprint.empty()) {
            return reader.Refuse(kThumbprintKey, thumbprint, kLogFleetThumbprintNotHere);
        }
    } else {
        for (auto [name, value] :
             {std::pair{kCAFileKey, &authority}, {kCertFileKey, &certificate}, {kKeyFileKey, &key}}) {
            if (!value->empty()) {
                return reader.Refuse(name, *value, kLogFleetFilesNotHere);
            }
        }
        if (!thumbprint.empty() && !IsThumbprint(thumbprint)) {
            return reader.Refuse(kThumbprintKey, thumbprint, kLogFleetThumbprintBad);
        }
    }
    // True when just one of the two is set; the problem names the one that is there. Where TLS
    // goes by thumbprint both are empty by now, and the steps below set no file.
    if (certificate.empty() != key.empty()) {
        return certificate.empty() ? reader.Refuse(kKeyFileKey, key, kLogFleetKeyWithoutCertificate)
                                   : reader.Refuse(kCertFileKey, certificate, kLogFleetCertificateWithoutKey);
    }
    if (!authority.empty()) {
        store.authorityFile = BesideSettings(settingsPath, authority);
    }
    if (!certificate.empty()) {
        store.certificateFile = BesideSettings(settingsPath, certificate);
        // The key proves this host to the store: judged as the settings are,
        // although the library reads it by its name.
        store.keyFile = BesideSettings(settingsPath, key);
        // The content is dropped; the call is made for its refusal of a key file that cannot be
        // opened, read or used under the access rule.
        std::string unused;
        const char* why = "";
        if (!ReadSecretFile(store.keyFile, kMaxSettingsSize, &unused, &why)) {
            return reader.Refuse(kKeyFileKey, key, why);
        }
    }
    store.certificateThumbprint = thumbprint;
    return true;
}

bool ReadUser(Reader& reader, const char* settingsPath, FleetSettings* fleet)
{
    std::string user, passwordFile;
    if (!reader.Read(kUserKey, &user) || !reader.Read(kPasswordFileKey, &passwordFile)) {
        return false;
    }
    // With neither set the store's user stays empty, and its calls then go out without a token.
    if (user.empty() && passwordFile.empty()) {
        return true;
    }
    if (user.empty()) {
        return reader.Refuse(kPasswordFileKey, passwordFile, kLogFleetPasswordWithoutUser);
    }
    if (!IsPlainName(user)) {
        return reader.Refuse(kUserKey, user, kLogFleetNameBad);
    }
    if (passwordFile.empty()) {
        return reader.Refuse(kUserKey, user, kLogFleetUserWithoutPassword);
    }
    const char* why = "";
    std::string password;
    if (!ReadSecretFile(BesideSettings(settingsPath, passwordFile), kMaxFleetPasswordLength, &password, &why)) {
        return reader.Refuse(kPasswordFileKey, passwordFile, why);
    }
    if (password.empty()) {
        return reader.Refuse(kPasswordFileKey, passwordFile, kLogFleetPasswordEmpty);
    }
    fleet->store.user = user;
    fleet->store.password = password;
    return true;
}

bool ReadSection(Reader& reader, const char* settingsPath, FleetSettings* fleet)
{
    std::string value;
    if (!reader.Read(kEndpointsKey, &value)) {
        return false;
    }
    if (value.empty()) {
        return reader.Refuse(kEndpointsKey, value, kLogFleetNoEndpoints);
    }
    if (!SplitEndpoints(value, &fleet->store.endpoints)) {
        return reader.Refuse(kEndpointsKey, value, kLogFleetEndpointsBad);
    }
    if (!reader.Read(kPrefixKey, &value)) {
        return false;
    }
    // An empty or missing Prefix keeps the default that FleetSettings starts with.
    if (!value.empty()) {
        if (!IsPrefix(value)) {
            return reader.Refuse(kPrefixKey, value, kLogFleetPrefixBad);
        }
        fleet->prefix = value;
    }
    if (!reader.Read(kHostKey, &value)) {
        return false;
    }
    if (value.empty()) {
        char machine[kMaxFleetNameLength + 2];
        if (!PlatformMachineName(machine, sizeof machine)) {
            return reader.Refuse(kHostKey, "", kLogFleetNoMachineName);
        }
        value = machine;
    }
    // The machine's name passes the same check as a written Host, so a machine whose name has a
    // blank or more than 63 characters needs a Host setting.
    if (!IsPlainName(value)) {
        return reader.Refuse(kHostKey, value, kLogFleetNameBad);
    }
    fleet->host = value;
    if (!reader.Read(kTimeoutMsKey, &value)) {
        return false;
    }
    fleet->store.timeoutMs = kDefaultFleetTimeoutMs;
    if (!value.empty() &&
        !ParseSettingNumber(value.c_str(), kMinFleetTimeoutMs, kMaxFleetTimeoutMs, &fleet->store.timeoutMs)) {
        return reader.Refuse(kTimeoutMsKey, value, kLogFleetTimeoutBad);
    }
    return ReadFiles(reader, settingsPath, fleet) && ReadUser(reader, settingsPath, fleet);
}

}  // namespace

FleetSettingsRead ReadFleetSettings(SettingsHandle settings, const char* settingsPath, FleetSettings* fleet,
                                    FleetSettingProblem* problem)
{
    *fleet = FleetSettings{};
    *problem = FleetSettingProblem{};
    char names[64];
    // The names themselves are not used; finding one is enough to go on. A section that has some
    // key but no Endpoints is therefore Refused, not Off.
    if (PlatformReadProfileKeyNames(settings, kFleetSection, names, sizeof names) == 0) {
        return FleetSettingsRead::Off;
    }
    Reader reader{settings, problem};
    // A refusal can come late, with endpoints, host and file names already stored, so the whole
    // struct is reset; `*problem` is kept for the caller to report.
    if (!ReadSection(reader, settingsPath, fleet)) {
        *fleet = FleetSettings{};
        return FleetSettingsRead::Refused;
    }
    fleet->on = true;
    return FleetSettingsRead::On;
}

// The section Fleet of the settings file: the store that decides which host
// of a fleet runs each due minute of a line of the fleet table, and this
// host's name in it. Read once, at start, where the job settings are read.
// Without the section the fleet is off and nothing of it runs; a value that
// is not understood turns it off too, so that a fleet line never runs on
// every host for want of a store.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "scheduler/fleet_store.h"
#include "scheduler/setting_values.h"

inline constexpr char kFleetSection[] = "Fleet";
inline constexpr char kEndpointsKey[] = "Endpoints";
inline constexpr char kPrefixKey[] = "Prefix";
inline constexpr char kHostKey[] = "Host";
inline constexpr char kTimeoutMsKey[] = "TimeoutMs";
inline constexpr char kCAFileKey[] = "CAFile";
inline constexpr char kCertFileKey[] = "CertFile";
inline constexpr char kKeyFileKey[] = "KeyFile";
inline constexpr char kThumbprintKey[] = "CertificateThumbprint";
inline constexpr char kUserKey[] = "User";
inline constexpr char kPasswordFileKey[] = "PasswordFile";
inline constexpr const char* kFleetSettingKeys[] = {kEndpointsKey, kPrefixKey,      kHostKey,    kTimeoutMsKey,
                                                    kCAFileKey,    kCertFileKey,    kKeyFileKey, kThumbprintKey,
                                                    kUserKey,      kPasswordFileKey};

inline constexpr char kDefaultFleetPrefix[] = "vesk";
inline constexpr uint32_t kDefaultFleetTimeoutMs = 2000;
// A call of the store must leave the minute its time: ten seconds at most.
inline constexpr uint32_t kMinFleetTimeoutMs = 100;
inline constexpr uint32_t kMaxFleetTimeoutMs = 10000;
inline constexpr size_t kMaxFleetEndpoints = 8;
// The longest prefix, host and user; a longer one is not understood.
inline constexpr size_t kMaxFleetNameLength = 63;
// The password file's first line is the password; a longer one is refused.
inline constexpr size_t kMaxFleetPasswordLength = 255;
inline constexpr uint32_t kFleetEndpointsValueSize = 1024;

struct FleetSettings {
    bool on = false;
    FleetStoreSettings store;
    std::string prefix = kDefaultFleetPrefix;
    std::string host;  // this host's name in the store: Host=, or the machine's name
};

// Why the section does not hold: the key, its value as written (never a
// password: PasswordFile's value is the file's name), and why.
struct FleetSettingProblem {
    const char* key = "";
    std::string value;
    std::string why;
};

enum class FleetSettingsRead { Off, On, Refused };

// The section in force, each value checked. Off without the section (no
// key in it); Refused, with the first problem, when a value is not
// understood or a file it names cannot be used. Files named without a full
// path lie beside the settings file at `settingsPath`. The password file and
// the client's key are opened by handle and judged by the access rule of
// the settings file; a refusal of it is said as the settings' own is.
FleetSettingsRead ReadFleetSettings(SettingsHandle settings, const char* settingsPath, FleetSettings* fleet,
                                    FleetSettingProblem* problem);

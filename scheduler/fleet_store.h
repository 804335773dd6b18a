// The fleet's store: etcd, version 3, through its JSON gateway over HTTP(S)
// (platform/http.h). The scheduler asks it for a lease, claims a fleet
// line's due minute by creating its key (scheduler/fleet_key.h) under that
// lease, and asks for the store's version for the check.
//
// Each call has the settings' time limit as a whole, whatever it takes:
// the members are tried in turn, from the one that answered last, each
// given an equal share of the time left (so that a member that is down
// leaves time for those that are up), and with etcd's authentication the
// token is had first and had anew once when the store no longer knows it
// (it forgets its tokens when it restarts and after some minutes unused).
// A call that fails says why in a text for the log; none throws.
//
// A store is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scheduler/scheduler_limits.h"

struct FleetStoreSettings {
    std::vector<std::string> endpoints;  // the members, "http://host:port" or "https://host:port"
    uint32_t timeoutMs = 2000;           // for each call, every member and the authentication included
    std::string user;                    // "" without etcd's authentication
    std::string password;
    // For https (see platform/http.h): natively the authorities' file and the
    // client's certificate and key, on Windows the client certificate's
    // thumbprint in the local machine's store.
    std::string authorityFile;
    std::string certificateFile;
    std::string keyFile;
    std::string certificateThumbprint;
};

struct FleetStore {
    FleetStoreSettings settings;
    size_t firstEndpoint = 0;        // the member that answered last
    std::string token;               // etcd's, once authenticated
    bool authenticationOff = false;  // the store said it needs no token
};

enum class StoreProblem {
    None,
    Unreachable,  // no member answered within the time
    Refused,      // the store refused the user, the password, or what the user may do
    NoLease,      // the lease is not (or no longer) known to the store
    Failed,       // the store answered with another error, or with an answer that cannot be read
};

struct StoreFailure {
    StoreProblem problem = StoreProblem::None;
    // With Unreachable the system's code of the last attempt (libcurl's or
    // WinHTTP's); otherwise the HTTP status of the answer, 0 for none.
    uint32_t code = 0;
    char text[kStoreFailureTextSize] = "";  // for the log: the member, what failed and why
};

void OpenFleetStore(const FleetStoreSettings& settings, FleetStore* store);

// A lease of `ttlSeconds` (the store may make it longer, never shorter): its
// id and the time it was given.
bool GrantFleetLease(FleetStore* store, int64_t ttlSeconds, int64_t* lease, int64_t* grantedSeconds,
                     StoreFailure* failure);

// One transaction: when `key` has never been created (or its lease has
// ended), it is put with the value `host` under `lease` and this host has
// won; otherwise the host that holds it is read in the same transaction.
struct FleetClaim {
    bool won = false;
    std::string holder;  // the host whose value the key holds: `host` when won
};
bool ClaimFleetKey(FleetStore* store, const std::string& key, const std::string& host, int64_t lease, FleetClaim* claim,
                   StoreFailure* failure);

// The version of the member that answers, as "3.4.23".
bool ReadFleetStoreVersion(FleetStore* store, std::string* version, StoreFailure* failure);

// Claims the keys of a round of fleet lines in the store, as one host of a
// fleet does, and prints what became of each: "N won" or "N held by HOST".
// The fleet test runs two at once, for two hosts, and checks that every key
// has exactly one winner, which the other host names.
//   fleet_claim URL HOST COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scheduler/fleet_key.h"
#include "scheduler/fleet_store.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fleet_claim URL HOST COUNT\n");
        return 2;
    }
    FleetStoreSettings settings;
    settings.endpoints = {argv[1]};
    settings.timeoutMs = 5000;
    FleetStore store;
    OpenFleetStore(settings, &store);
    std::string host = argv[2];
    int count = std::atoi(argv[3]);

    StoreFailure failure;
    int64_t lease = 0;
    int64_t granted = 0;
    if (!GrantFleetLease(&store, 600, &lease, &granted, &failure)) {
        std::printf("no lease: %s\n", failure.text);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        std::string line = std::to_string(i) + " * * * * race.cmd";
        std::string key = MakeFleetKey("vesk-race", line.data(), line.size(), 1798020942);
        FleetClaim claim;
        if (!ClaimFleetKey(&store, key, host, lease, &claim, &failure)) {
            std::printf("%d failed: %s\n", i, failure.text);
            return 1;
        }
        if (claim.won) {
            std::printf("%d won\n", i);
        } else {
            std::printf("%d held by %s\n", i, claim.holder.c_str());
        }
    }
    return 0;
}

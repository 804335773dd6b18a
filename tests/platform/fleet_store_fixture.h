// What the tests of the fleet store against a real etcd share: the store's
// addresses and state from tests/e2e/fleet_store_test.sh (see
// fleet_store_etcd_test.cpp), stores opened on them, keys of each test's own,
// the gateway called as etcd's administrator calls it, and the fixture whose
// tests run while the store runs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/http.h"
#include "scheduler/fleet_key.h"
#include "scheduler/fleet_store.h"

using Json = nlohmann::json;

// The code of a request that ran out of time: WinHTTP's
// ERROR_WINHTTP_TIMEOUT, libcurl's CURLE_OPERATION_TIMEDOUT.
#ifdef _WIN32
constexpr uint32_t kTimedOutCode = 12002;
#else
constexpr uint32_t kTimedOutCode = 28;
#endif

inline std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

inline bool StoreIs(const char* state)
{
    return Environment("VESK_ETCD_STATE") == state;
}

inline FleetStoreSettings Settings(uint32_t timeoutMs = 3000)
{
    FleetStoreSettings settings;
    settings.endpoints = {Environment("VESK_ETCD")};
    settings.timeoutMs = timeoutMs;
    return settings;
}

inline FleetStore Open(const FleetStoreSettings& settings)
{
    FleetStore store;
    OpenFleetStore(settings, &store);
    return store;
}

// A lease that outlives the test.
inline int64_t Lease(FleetStore* store, int64_t ttlSeconds = 600)
{
    int64_t lease = 0;
    int64_t granted = 0;
    StoreFailure failure;
    EXPECT_TRUE(GrantFleetLease(store, ttlSeconds, &lease, &granted, &failure)) << failure.text;
    EXPECT_GE(granted, ttlSeconds);
    return lease;
}

// The keys of each test begin with a prefix of its own.
inline std::string TestPrefix()
{
    return std::string("vesk-test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A fleet line's key for its due minute, as the scheduler makes it.
inline std::string KeyOf(const char* line, int64_t utcSeconds = 1798020942)
{
    return MakeFleetKey(TestPrefix(), line, std::strlen(line), utcSeconds);
}

// A call of the gateway as etcd's administrator makes it, for setting the
// store up: the status and the JSON of the answer.
struct Raw {
    int status;
    Json json;
};
inline Raw Gateway(const std::string& path, const Json& body, const std::string& token = "")
{
    std::string url = Environment("VESK_ETCD") + path;
    std::string text = body.dump();
    HttpHeader headers[2] = {{"Content-Type", "application/json"}, {"Authorization", token.c_str()}};
    HttpRequest request{url.c_str(), text.c_str(), text.size(), headers, token.empty() ? size_t{1} : size_t{2},
                        5000,        nullptr};
    HttpAnswer answer;
    if (!PlatformHttpPost(request, &answer)) {
        ADD_FAILURE() << path << ": " << answer.errorText;
        return Raw{0, Json()};
    }
    return Raw{answer.status, Json::parse(answer.body, nullptr, false)};
}

class FleetStoreEtcdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!StoreIs("running")) {
            return;
        }
        // The store answers once it has elected itself its leader.
        FleetStore store = Open(Settings(1000));
        std::string version;
        StoreFailure failure;
        for (int tries = 0; tries < 200 && !ReadFleetStoreVersion(&store, &version, &failure); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    void SetUp() override
    {
        if (!StoreIs("running")) {
            GTEST_SKIP() << "the store does not run in this pass";
        }
    }
};

// The fleet store's client against a real etcd on loopback, through the
// platform's HTTP (libcurl natively, WinHTTP under Wine). The store is
// started, paused and stopped by tests/e2e/fleet_store_test.sh, which runs
// this program once for each of its states:
//   VESK_ETCD          the store's http:// address
//   VESK_ETCD_STATE    running, paused (SIGSTOP: it accepts connections and
//                      answers nothing) or gone (ended: nothing listens)
//   VESK_ETCD_VERSION  what `etcd --version` says of itself
//   VESK_CLOSED_URL    an address where nothing listens
//   VESK_ETCD_TLS      its https:// address, which asks for a client
//                      certificate (fleet_store_tls_test.cpp natively,
//                      fleet_store_tls_win32_test.cpp on Windows)
// The suites of the other states pass themselves over.
#include <utility>

#include "fleet_store_fixture.h"
#include "scheduler/base64.h"

namespace {

TEST_F(FleetStoreEtcdTest, TheVersionIsTheStoresOwn)
{
    FleetStore store = Open(Settings());
    std::string version;
    StoreFailure failure;
    ASSERT_TRUE(ReadFleetStoreVersion(&store, &version, &failure)) << failure.text;
    ASSERT_FALSE(Environment("VESK_ETCD_VERSION").empty());
    EXPECT_EQ(version, Environment("VESK_ETCD_VERSION"));
}

TEST_F(FleetStoreEtcdTest, OfTwoHostsOneWinsAndTheOtherLearnsItsName)
{
    FleetStore a = Open(Settings());
    FleetStore b = Open(Settings());
    int64_t leaseA = Lease(&a);
    int64_t leaseB = Lease(&b);
    std::string key = KeyOf("0 3 * * * backup.cmd");

    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&a, key, "host-a", leaseA, &claim, &failure)) << failure.text;
    EXPECT_TRUE(claim.won);
    EXPECT_EQ(claim.holder, "host-a");
    ASSERT_TRUE(ClaimFleetKey(&b, key, "host-b", leaseB, &claim, &failure)) << failure.text;
    EXPECT_FALSE(claim.won);
    EXPECT_EQ(claim.holder, "host-a");
    // Nor does the winner win it a second time.
    ASSERT_TRUE(ClaimFleetKey(&a, key, "host-a", leaseA, &claim, &failure)) << failure.text;
    EXPECT_FALSE(claim.won);
    EXPECT_EQ(claim.holder, "host-a");
}

TEST_F(FleetStoreEtcdTest, AnotherMinuteOrAnotherLineIsAnotherKey)
{
    FleetStore a = Open(Settings());
    FleetStore b = Open(Settings());
    int64_t leaseA = Lease(&a);
    int64_t leaseB = Lease(&b);
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&a, KeyOf("* * * * * job.cmd", 1798020942), "host-a", leaseA, &claim, &failure))
        << failure.text;
    EXPECT_TRUE(claim.won);
    ASSERT_TRUE(ClaimFleetKey(&b, KeyOf("* * * * * job.cmd", 1798020942 + 60), "host-b", leaseB, &claim, &failure))
        << failure.text;
    EXPECT_TRUE(claim.won) << "the next minute, held by " << claim.holder;
    ASSERT_TRUE(ClaimFleetKey(&b, KeyOf("* * * * * job.cmd ", 1798020942), "host-b", leaseB, &claim, &failure))
        << failure.text;
    EXPECT_TRUE(claim.won) << "another line, held by " << claim.holder;
    // The same second of another minute's start is still the first minute.
    ASSERT_TRUE(ClaimFleetKey(&b, KeyOf("* * * * * job.cmd", 1798020900), "host-b", leaseB, &claim, &failure))
        << failure.text;
    EXPECT_FALSE(claim.won);
    EXPECT_EQ(claim.holder, "host-a");
}

TEST_F(FleetStoreEtcdTest, TheKeyGoesWithItsLease)
{
    FleetStore a = Open(Settings());
    FleetStore b = Open(Settings());
    int64_t shortLease = 0;
    int64_t granted = 0;
    StoreFailure failure;
    ASSERT_TRUE(GrantFleetLease(&a, 1, &shortLease, &granted, &failure)) << failure.text;
    int64_t leaseB = Lease(&b);
    std::string key = KeyOf("30 2 * * * report.cmd");
    FleetClaim claim;
    ASSERT_TRUE(ClaimFleetKey(&a, key, "host-a", shortLease, &claim, &failure)) << failure.text;
    ASSERT_TRUE(claim.won);
    ASSERT_TRUE(ClaimFleetKey(&b, key, "host-b", leaseB, &claim, &failure)) << failure.text;
    EXPECT_FALSE(claim.won);

    // Once the lease has run out, the key is gone and can be had again.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(granted + 15);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ASSERT_TRUE(ClaimFleetKey(&b, key, "host-b", leaseB, &claim, &failure)) << failure.text;
    } while (!claim.won && std::chrono::steady_clock::now() < giveUp);
    EXPECT_TRUE(claim.won) << "still held by " << claim.holder;
    EXPECT_EQ(claim.holder, "host-b");

    // And a claim under the lease that has ended is refused as such.
    ASSERT_FALSE(ClaimFleetKey(&a, KeyOf("31 2 * * * report.cmd"), "host-a", shortLease, &claim, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::NoLease);
    EXPECT_NE(std::string(failure.text).find("answered 404: etcdserver: requested lease not found"), std::string::npos)
        << failure.text;
}

TEST_F(FleetStoreEtcdTest, AMemberThatIsNotThereIsPassedOver)
{
    FleetStoreSettings settings = Settings();
    ASSERT_FALSE(Environment("VESK_CLOSED_URL").empty());
    settings.endpoints = {Environment("VESK_CLOSED_URL"), Environment("VESK_ETCD")};
    FleetStore store = Open(settings);
    int64_t lease = Lease(&store);
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&store, KeyOf("0 * * * * hourly.cmd"), "host-a", lease, &claim, &failure))
        << failure.text;
    EXPECT_TRUE(claim.won);
}

// etcd's authentication, set up and taken down again through the gateway:
// the user "fleet" may read and write the keys of its test alone.
class FleetStoreAuthenticationTest : public FleetStoreEtcdTest {
protected:
    static constexpr const char* kRootPassword = "root-secret";
    std::string prefix_;

    void SetUp() override
    {
        FleetStoreEtcdTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        prefix_ = TestPrefix() + "/";
        std::string end = TestPrefix() + "0";  // the range of the keys that begin with the prefix
        Json permission = {{"permType", "READWRITE"}, {"key", EncodeBase64(prefix_)}, {"range_end", EncodeBase64(end)}};
        const std::pair<const char*, Json> steps[] = {
            {"/v3/auth/user/add", {{"name", "root"}, {"password", kRootPassword}}},
            {"/v3/auth/role/add", {{"name", "root"}}},
            {"/v3/auth/user/grant", {{"user", "root"}, {"role", "root"}}},
            {"/v3/auth/user/add", {{"name", "fleet"}, {"password", "fleet-secret"}}},
            {"/v3/auth/role/add", {{"name", "fleet"}}},
            {"/v3/auth/role/grant", {{"name", "fleet"}, {"perm", permission}}},
            {"/v3/auth/user/grant", {{"user", "fleet"}, {"role", "fleet"}}},
            {"/v3/auth/enable", Json::object()},
        };
        for (const auto& step : steps) {
            Raw raw = Gateway(step.first, step.second);
            ASSERT_EQ(raw.status, 200) << step.first << ": " << raw.json.dump();
        }
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        Raw root = Gateway("/v3/auth/authenticate", {{"name", "root"}, {"password", kRootPassword}});
        ASSERT_EQ(root.status, 200) << root.json.dump();
        std::string token = root.json.value("token", "");
        EXPECT_EQ(Gateway("/v3/auth/disable", Json::object(), token).status, 200);
        for (const char* user : {"fleet", "root"}) {
            EXPECT_EQ(Gateway("/v3/auth/user/delete", {{"name", user}}).status, 200) << user;
            EXPECT_EQ(Gateway("/v3/auth/role/delete", {{"role", user}}).status, 200) << user;
        }
    }

    FleetStore OpenAs(const char* user, const char* password)
    {
        FleetStoreSettings settings = Settings();
        settings.user = user;
        settings.password = password;
        return Open(settings);
    }
};

TEST_F(FleetStoreAuthenticationTest, TheRightPasswordWinsAndAWrongOneIsRefused)
{
    FleetStore fleet = OpenAs("fleet", "fleet-secret");
    int64_t lease = Lease(&fleet);
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&fleet, prefix_ + "line/minute", "host-a", lease, &claim, &failure)) << failure.text;
    EXPECT_TRUE(claim.won);

    FleetStore wrong = OpenAs("fleet", "guessed");
    EXPECT_FALSE(ClaimFleetKey(&wrong, prefix_ + "line/minute", "host-b", lease, &claim, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::Refused);
    EXPECT_EQ(std::string(failure.text),
              "the store at " + Environment("VESK_ETCD") +
                  " refused the user \"fleet\": etcdserver: authentication failed, invalid user ID or password");

    FleetStore nobody = Open(Settings());
    EXPECT_FALSE(ClaimFleetKey(&nobody, prefix_ + "line/minute", "host-b", lease, &claim, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::Refused);
    EXPECT_EQ(std::string(failure.text),
              "the store at " + Environment("VESK_ETCD") + " answered 400: etcdserver: user name is empty");

    // The user's role reaches its own keys alone.
    EXPECT_FALSE(ClaimFleetKey(&fleet, "elsewhere/line/minute", "host-a", lease, &claim, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::Refused);
    EXPECT_EQ(std::string(failure.text),
              "the store at " + Environment("VESK_ETCD") + " answered 403: etcdserver: permission denied");
}

TEST_F(FleetStoreAuthenticationTest, ATokenThatTheStoreHasForgottenIsHadAnew)
{
    // The store runs with tokens that last two seconds unused.
    FleetStore fleet = OpenAs("fleet", "fleet-secret");
    int64_t lease = Lease(&fleet);
    std::string first = fleet.token;
    ASSERT_FALSE(first.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    Raw stale = Gateway("/v3/kv/range", {{"key", EncodeBase64(prefix_ + "x")}}, first);
    ASSERT_EQ(stale.status, 401) << "the token should have run out: " << stale.json.dump();

    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&fleet, prefix_ + "line/minute", "host-a", lease, &claim, &failure)) << failure.text;
    EXPECT_TRUE(claim.won);
    EXPECT_NE(fleet.token, first);
}

// The store stopped with SIGSTOP: connections are taken by the system, and
// nothing answers them.
TEST(FleetStorePausedTest, AClaimEndsWithinItsTimeLimitWithAFailure)
{
    if (!StoreIs("paused")) {
        GTEST_SKIP() << "the store is not paused in this pass";
    }
    FleetStore store = Open(Settings(1500));
    FleetClaim claim;
    StoreFailure failure;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ClaimFleetKey(&store, KeyOf("* * * * * job.cmd"), "host-a", 1, &claim, &failure));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(failure.problem, StoreProblem::Unreachable);
    EXPECT_EQ(failure.code, kTimedOutCode) << failure.text;
    EXPECT_NE(std::string(failure.text).find(Environment("VESK_ETCD")), std::string::npos) << failure.text;
    // No hang: the limit holds, give or take the machine's load.
    EXPECT_LT(took.count(), 1500 + 3000) << failure.text;
    EXPECT_FALSE(claim.won);
}

TEST(FleetStoreGoneTest, AClaimFailsAndSaysThatTheStoreCannotBeReached)
{
    if (!StoreIs("gone")) {
        GTEST_SKIP() << "the store has not ended in this pass";
    }
    FleetStore store = Open(Settings(1500));
    FleetClaim claim;
    StoreFailure failure;
    EXPECT_FALSE(ClaimFleetKey(&store, KeyOf("* * * * * job.cmd"), "host-a", 1, &claim, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::Unreachable);
    EXPECT_EQ(std::string(failure.text).rfind("the store cannot be reached (" + Environment("VESK_ETCD") + ": ", 0), 0u)
        << failure.text;
    EXPECT_NE(failure.code, 0u);
}

}  // namespace

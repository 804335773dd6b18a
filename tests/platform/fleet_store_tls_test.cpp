// The fleet store over https natively: the store's certificate comes from
// the test's own authority, named by the authorities' file, and the store
// asks for a client certificate from the same authority, named by its files.
//   VESK_ETCD_TLS  the store's https:// address
//   VESK_TLS_DIR   ca.pem, client.pem, client-key.pem
#include "fleet_store_fixture.h"

namespace {

class FleetStoreTlsTest : public FleetStoreEtcdTest {
protected:
    void SetUp() override
    {
        FleetStoreEtcdTest::SetUp();
        if (!IsSkipped() && Environment("VESK_ETCD_TLS").empty()) {
            GTEST_SKIP() << "no https store in this pass";
        }
    }

    static FleetStoreSettings TlsSettings(bool authority, bool certificate)
    {
        FleetStoreSettings settings = Settings();
        settings.endpoints = {Environment("VESK_ETCD_TLS")};
        std::string directory = Environment("VESK_TLS_DIR") + "/";
        if (authority) {
            settings.authorityFile = directory + "ca.pem";
        }
        if (certificate) {
            settings.certificateFile = directory + "client.pem";
            settings.keyFile = directory + "client-key.pem";
        }
        return settings;
    }
};

class FleetStoreUntrustedTest : public FleetStoreTlsTest {};

TEST_F(FleetStoreTlsTest, TheStoreIsReachedWithItsAuthorityAndTheClientsCertificate)
{
    FleetStore store = Open(TlsSettings(true, true));
    int64_t lease = Lease(&store);
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&store, KeyOf("5 4 * * 1 weekly.cmd"), "host-a", lease, &claim, &failure))
        << failure.text;
    EXPECT_TRUE(claim.won);
}

TEST_F(FleetStoreTlsTest, AStoreThatAsksForAClientCertificateRefusesAClientWithout)
{
    FleetStore store = Open(TlsSettings(true, false));
    std::string version;
    StoreFailure failure;
    EXPECT_FALSE(ReadFleetStoreVersion(&store, &version, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::Unreachable);
    // The store's certificate was taken (not CURLE_PEER_FAILED_VERIFICATION,
    // 60); the store ended the handshake, with an alert or a reset, as it
    // comes.
    EXPECT_NE(failure.code, 60u) << failure.text;
}

// With the system's authorities alone, which do not hold the test's own.
TEST_F(FleetStoreUntrustedTest, AStoreWhoseAuthorityTheSystemDoesNotTrustIsUnreachable)
{
    FleetStore store = Open(TlsSettings(false, true));
    std::string version;
    StoreFailure failure;
    EXPECT_FALSE(ReadFleetStoreVersion(&store, &version, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::Unreachable);
    EXPECT_EQ(failure.code, 60u) << failure.text;  // CURLE_PEER_FAILED_VERIFICATION
    EXPECT_NE(std::string(failure.text).find("SSL certificate problem"), std::string::npos) << failure.text;
}

}  // namespace

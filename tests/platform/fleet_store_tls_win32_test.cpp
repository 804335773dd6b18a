// The fleet store over https on Windows: the store's certificate comes from
// the test's own authority, which the machine must trust (imported into the
// local machine's "Root" store), and the store asks for a client
// certificate, found by its thumbprint in the local machine's "My" store.
// Both are imported here, into the prefix's stores, and removed again with
// the client's private key, also when the test fails.
//   VESK_ETCD_TLS           the store's https:// address (by the name localhost: see docs/wine.md)
//   VESK_TLS_DIR            ca.pem, client.pfx (without a password)
//   VESK_CLIENT_THUMBPRINT  the client certificate's SHA-1 thumbprint
#include "fleet_store_fixture.h"
#include "platform/win32/win32_names.h"
// After windows.h:
#include <wincrypt.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A store of the machine's by its registry key, where the test's certificates
// go. Through the system store, which gathers the machine's stores, Wine 8
// forgets a delete at once (see docs/wine.md).
HCERTSTORE OpenMachineStore(const char* name)
{
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, name);
}

// What the test put into the machine's stores, taken out again at its end.
class MachineCertificates {
public:
    ~MachineCertificates()
    {
        for (const Added& added : added_) {
            HCERTSTORE store = OpenMachineStore(added.store);
            CRYPT_HASH_BLOB blob{static_cast<DWORD>(added.hash.size()), const_cast<BYTE*>(added.hash.data())};
            PCCERT_CONTEXT found = store == nullptr ? nullptr
                                                    : CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                                                 CERT_FIND_SHA1_HASH, &blob, nullptr);
            if (found != nullptr) {
                ForgetKey(found);
                EXPECT_TRUE(CertDeleteCertificateFromStore(found)) << added.store;  // frees the context
            }
            if (store != nullptr) {
                CertCloseStore(store, 0);
            }
        }
    }

    bool AddAuthority(const std::string& pemPath)
    {
        std::string pem = ReadWhole(pemPath);
        DWORD size = 0;
        if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
            return false;
        }
        std::vector<BYTE> der(size);
        if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
            return false;
        }
        HCERTSTORE root = OpenMachineStore("Root");
        PCCERT_CONTEXT added = nullptr;
        bool done = root != nullptr && CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                                        CERT_STORE_ADD_REPLACE_EXISTING, &added);
        if (done) {
            Remember("Root", added);
            CertFreeCertificateContext(added);
        }
        if (root != nullptr) {
            CertCloseStore(root, 0);  // which writes the store
        }
        return done;
    }

    bool AddClientCertificate(const std::string& pfxPath)
    {
        std::string pfx = ReadWhole(pfxPath);
        CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), reinterpret_cast<BYTE*>(pfx.data())};
        // Its key in the user's key sets: Wine's secure channel does not find
        // one imported into the machine's (see docs/wine.md).
        HCERTSTORE imported = PFXImportCertStore(&blob, L"", 0);
        if (imported == nullptr) {
            return false;
        }
        HCERTSTORE my = OpenMachineStore("MY");
        bool done = my != nullptr;
        PCCERT_CONTEXT certificate = nullptr;
        while (done && (certificate = CertEnumCertificatesInStore(imported, certificate)) != nullptr) {
            PCCERT_CONTEXT added = nullptr;
            done = CertAddCertificateContextToStore(my, certificate, CERT_STORE_ADD_REPLACE_EXISTING, &added);
            if (done) {
                Remember("MY", added);
                CertFreeCertificateContext(added);
            }
        }
        if (my != nullptr) {
            CertCloseStore(my, 0);
        }
        CertCloseStore(imported, 0);
        return done;
    }

private:
    struct Added {
        const char* store;
        std::vector<BYTE> hash;
    };
    std::vector<Added> added_;

    void Remember(const char* store, PCCERT_CONTEXT certificate)
    {
        BYTE hash[20];
        DWORD size = sizeof hash;
        if (CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size)) {
            added_.push_back(Added{store, std::vector<BYTE>(hash, hash + size)});
        }
    }

    // The private key that the import made for the certificate.
    static void ForgetKey(PCCERT_CONTEXT certificate)
    {
        DWORD size = 0;
        if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
            return;
        }
        std::vector<BYTE> buffer(size);
        if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) {
            return;
        }
        auto* key = reinterpret_cast<CRYPT_KEY_PROV_INFO*>(buffer.data());
        HCRYPTPROV provider = 0;
        CryptAcquireContextW(&provider, key->pwszContainerName, key->pwszProvName, key->dwProvType,
                             CRYPT_DELETEKEYSET | (key->dwFlags & CRYPT_MACHINE_KEYSET));
    }
};

class FleetStoreTlsTest : public FleetStoreEtcdTest {
protected:
    void SetUp() override
    {
        FleetStoreEtcdTest::SetUp();
        if (!IsSkipped() && Environment("VESK_ETCD_TLS").empty()) {
            GTEST_SKIP() << "no https store in this pass";
        }
    }

    static FleetStoreSettings TlsSettings(const std::string& thumbprint)
    {
        FleetStoreSettings settings = Settings();
        settings.endpoints = {Environment("VESK_ETCD_TLS")};
        settings.certificateThumbprint = thumbprint;
        return settings;
    }

    static std::string Directory() { return Environment("VESK_TLS_DIR") + "\\"; }

    static StoreFailure VersionFailure(const std::string& thumbprint)
    {
        FleetStore store = Open(TlsSettings(thumbprint));
        std::string version;
        StoreFailure failure;
        EXPECT_FALSE(ReadFleetStoreVersion(&store, &version, &failure)) << thumbprint;
        EXPECT_EQ(failure.problem, StoreProblem::Unreachable) << thumbprint;
        return failure;
    }
};

class FleetStoreUntrustedTest : public FleetStoreTlsTest {};

// Trusted, and the client's certificate there: a thumbprint of no
// certificate, or none, is refused; the right one is let in. In this order,
// so that no connection that was let in is taken again by a later step.
TEST_F(FleetStoreTlsTest, TheMachineShowsTheCertificateOfTheThumbprint)
{
    std::string thumbprint = Environment("VESK_CLIENT_THUMBPRINT");
    ASSERT_EQ(thumbprint.size(), 40u);
    MachineCertificates certificates;
    ASSERT_TRUE(certificates.AddClientCertificate(Directory() + "client.pfx")) << GetLastError();
    ASSERT_TRUE(certificates.AddAuthority(Directory() + "ca.pem")) << GetLastError();

    StoreFailure none = VersionFailure("");
    EXPECT_NE(std::string(none.text).find(Environment("VESK_ETCD_TLS")), std::string::npos) << none.text;
    std::string other = thumbprint;
    other[0] = other[0] == '0' ? '1' : '0';
    EXPECT_NE(
        std::string(VersionFailure(other).text).find("no certificate of that thumbprint in the local machine's store"),
        std::string::npos);
    EXPECT_NE(std::string(VersionFailure("12 34").text).find("is not 40 hexadecimal digits"), std::string::npos);

    // The thumbprint as the system's dialogs show it, in pairs with blanks
    // between them.
    std::string spaced;
    for (size_t i = 0; i < thumbprint.size(); i += 2) {
        if (i > 0) {
            spaced += ' ';
        }
        spaced.append(thumbprint, i, 2);
    }
    FleetStore store = Open(TlsSettings(spaced));
    int64_t lease = Lease(&store);
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&store, KeyOf("5 4 * * 1 weekly.cmd"), "host-a", lease, &claim, &failure))
        << failure.text;
    EXPECT_TRUE(claim.won);
}

// The client's certificate there, but not the store's authority. Run in a
// process of its own (the test script does), before the authority has been
// trusted in any: Wine's chain engine keeps the trusted roots it first read.
TEST_F(FleetStoreUntrustedTest, AStoreWhoseAuthorityTheMachineDoesNotTrustIsUnreachable)
{
    MachineCertificates certificates;
    ASSERT_TRUE(certificates.AddClientCertificate(Directory() + "client.pfx")) << GetLastError();
    StoreFailure untrusted = VersionFailure(Environment("VESK_CLIENT_THUMBPRINT"));
    EXPECT_NE(std::string(untrusted.text).find(Environment("VESK_ETCD_TLS")), std::string::npos) << untrusted.text;
}

}  // namespace

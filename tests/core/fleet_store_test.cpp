// The fleet's store client over the fake platform's HTTP: the keys it makes,
// the base64 and JSON it sends to etcd's gateway, how it reads the answers,
// and how it spends its time limit over the members.
#include "scheduler/fleet_store.h"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "platform/fake/fake_http.h"
#include "scheduler/base64.h"
#include "scheduler/fleet_key.h"

namespace {

using Json = nlohmann::json;

// ---- base64 ----

struct Base64Case {
    const char* name;
    // Held as a string with its own length, so that a case can contain a NUL.
    std::string bytes;
    const char* text;
};

// RFC 4648's vectors, and bytes that a signed char would spoil.
const Base64Case kBase64Cases[] = {
    {"empty", "", ""},
    {"one byte, two pads", "f", "Zg=="},
    {"two bytes, one pad", "fo", "Zm8="},
    {"three bytes, no pad", "foo", "Zm9v"},
    {"four", "foob", "Zm9vYg=="},
    {"five", "fooba", "Zm9vYmE="},
    {"six", "foobar", "Zm9vYmFy"},
    {"high bytes and a NUL", std::string("\xff\xfe\x00", 3), "//4A"},
    {"a key of the store", "vesk/6e8a71fac3bf162c/20261223T1015Z", "dmVzay82ZThhNzFmYWMzYmYxNjJjLzIwMjYxMjIzVDEwMTVa"},
};

TEST(Base64Test, EncodesAndDecodesTheVectors)
{
    for (const Base64Case& c : kBase64Cases) {
        EXPECT_EQ(EncodeBase64(c.bytes), c.text) << c.name;
        // Decoding has to replace what the string held and not append to it; the empty case would
        // show the difference at once.
        std::string decoded = "left over";
        EXPECT_TRUE(DecodeBase64(c.text, &decoded)) << c.name;
        EXPECT_EQ(decoded, c.bytes) << c.name;
    }
}

TEST(Base64Test, EveryByteValueComesBack)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    // 256 bytes leave a remainder of 1 when divided by three and take two pads, 255 leave 0 and
    // take none, 254 leave 2 and take one.
    for (size_t length = 0; length <= 4; ++length) {  // every padding
        std::string part = bytes.substr(0, bytes.size() - length);
        std::string decoded;
        ASSERT_TRUE(DecodeBase64(EncodeBase64(part), &decoded));
        EXPECT_EQ(decoded, part);
    }
}

TEST(Base64Test, RefusesWhatIsNotBase64AndLeavesTheOutput)
{
    // The texts are strings and not char pointers because of the last case: without its given
    // length it would end at "Zm" and be refused for being short, not for the NUL.
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"a length not a multiple of four", "Zg="},
        {"no padding", "Zg"},
        {"three pads", "Z==="},
        {"only pads", "===="},
        {"a pad before a character", "Zg=a"},
        {"padding inside", "Zg==Zg=="},
        {"the URL alphabet", "Zm-_"},
        {"a line break", "Zm9v\nZm9v"},
        {"a blank", "Zm 9"},
        {"a NUL", std::string("Zm\0v", 4)},
    };
    for (const auto& r : refused) {
        // A refused text must not leave a half-decoded result behind, so the output may be set
        // only once the whole text has been accepted.
        std::string decoded = "kept";
        EXPECT_FALSE(DecodeBase64(r.text, &decoded)) << r.name;
        EXPECT_EQ(decoded, "kept") << r.name;
    }
}

TEST(Base64Test, PassesOverBitsBeyondTheLastByte)
{
    // "Zh==" sets bits that "f" does not fill, as "Zg==" does not.
    std::string decoded;
    // Z is 25 and h is 33, in six bits each 011001 and 100001. The first eight bits, 01100110, are
    // "f"; the last four are left over and dropped, though g, which is 32, would have them all
    // zero.
    ASSERT_TRUE(DecodeBase64("Zh==", &decoded));
    EXPECT_EQ(decoded, "f");
}

// ---- keys ----

TEST(FleetKeyTest, HashesByFnv1a64)
{
    // The published vectors of FNV-1a, and a byte above 0x7F, which a
    // signed char would turn into another hash.
    const struct {
        std::string text;
        uint64_t hash;
    } cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
        {"\xff", 0xaf64724c8602eb6eull},
        {"0 3 * * * backup.cmd", 0x6e8a71fac3bf162cull},
        {"0 3 * * * backup.cmd ", 0x9455b91a9db27664ull},
    };
    for (const auto& c : cases) {
        // The length is passed along with the bytes, and each byte counts: the two backup.cmd
        // lines differ by one blank at the end and have different hashes.
        EXPECT_EQ(HashFleetLine(c.text.data(), c.text.size()), c.hash) << c.text;
    }
    // The buffer has to hold 16 digits and the NUL that ends them.
    char text[kFleetHashTextSize];
    FormatFleetHash(0x00000000000000ffull, text);
    EXPECT_STREQ(text, "00000000000000ff");  // leading zeros kept: every hash has 16 digits
    FormatFleetHash(0xcbf29ce484222325ull, text);
    EXPECT_STREQ(text, "cbf29ce484222325");
}

TEST(FleetKeyTest, WritesTheMinuteInUtc)
{
    // Seconds are rounded down to their minute, also below zero: -1 belongs to 23:59 of the day
    // before, where a division that cuts toward zero would give 00:00 of the epoch's day. The year
    // is written with four digits, so times outside the years 0 to 9999 are refused.
    const struct {
        const char* name;
        int64_t seconds;
        const char* minute;  // nullptr: refused
    } cases[] = {
        {"the epoch", 0, "19700101T0000Z"},
        {"seconds within the minute pass", 59, "19700101T0000Z"},
        {"the next minute", 60, "19700101T0001Z"},
        {"before the epoch, down to its minute", -1, "19691231T2359Z"},
        {"a leap day", 951868770, "20000229T2359Z"},
        {"a day of the fleet", 1798020942, "20261223T1015Z"},
        {"no leap day in 2100", 4107542340, "21000228T2359Z"},
        {"and March after it", 4107542400, "21000301T0000Z"},
        {"the last minute of 9999", 253402300799, "99991231T2359Z"},
        {"the year 10000", 253402300800, nullptr},
        {"the first minute of year 0", -62167219200, "00000101T0000Z"},
        {"before year 0", -62167219201, nullptr},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that a refused time clears the text, unlike a refused base64
        // text, which leaves its output alone.
        char text[kFleetMinuteTextSize] = "untouched";
        bool written = FormatFleetMinute(c.seconds, text);
        if (c.minute == nullptr) {
            EXPECT_FALSE(written) << c.name;
            EXPECT_STREQ(text, "") << c.name;
        } else {
            EXPECT_TRUE(written) << c.name;
            EXPECT_STREQ(text, c.minute) << c.name;
        }
    }
}

TEST(FleetKeyTest, MakesOneKeyPerLineAndMinute)
{
    std::string line = "0 3 * * * backup.cmd";
    // The key is the prefix, the hash of the line and the minute, joined by slashes. 1798020942 is
    // 42 seconds past 10:15 UTC, so 1798020900 below falls in the same minute and gives the same
    // key, while 60 seconds more reach 10:16.
    std::string key = MakeFleetKey("vesk", line.data(), line.size(), 1798020942);
    EXPECT_EQ(key, "vesk/6e8a71fac3bf162c/20261223T1015Z");
    // The same minute at another second, or from the same bytes elsewhere.
    std::string copy = line;
    EXPECT_EQ(MakeFleetKey("vesk", copy.data(), copy.size(), 1798020900), key);
    // Another minute, another line, another prefix: another key.
    EXPECT_EQ(MakeFleetKey("vesk", line.data(), line.size(), 1798020942 + 60), "vesk/6e8a71fac3bf162c/20261223T1016Z");
    std::string other = line + " ";
    EXPECT_EQ(MakeFleetKey("vesk", other.data(), other.size(), 1798020942), "vesk/9455b91a9db27664/20261223T1015Z");
    EXPECT_EQ(MakeFleetKey("site/a", line.data(), line.size(), 1798020942), "site/a/6e8a71fac3bf162c/20261223T1015Z");
    // A time that FormatFleetMinute refuses gives an empty key, not one with its minute left out.
    EXPECT_EQ(MakeFleetKey("vesk", line.data(), line.size(), 253402300800), "");
}

// ---- the client ----

// A fake store: the answers a test lines up, given in turn, each request
// kept; a request beyond them finds no member.
class FleetStoreTest : public ::testing::Test {
protected:
    // The answers still to be given, oldest first. The script set in SetUp takes one for each
    // request, so a test has to line them up in the order in which the client will send its
    // requests, authentication included.
    std::deque<fake::HttpReply> replies_;
    FleetStore store_;

    // Runs before each test and is also called by a test that loops over cases. It does not empty
    // replies_, so such a loop has to do that itself.
    void SetUp() override
    {
        fake::Reset("2026-12-23 10:15:00");
        fake::ResetHttp();
        // The script keeps a pointer to this fixture, since it has to see answers that are added
        // after SetUp.
        fake::SetHttpScript([this](const fake::HttpCall&) {
            fake::HttpReply reply;
            reply.unreachable = true;
            if (!replies_.empty()) {
                reply = replies_.front();
                replies_.pop_front();
            }
            return reply;
        });
        Open({"http://10.0.0.1:2379"});
    }

    // The script points into this fixture, which is about to be destroyed, so the fake is reset
    // before that.
    void TearDown() override { fake::ResetHttp(); }

    // Opens store_ anew with the given members. The time limit is for a whole call, over its
    // members and any authentication, not for one request. With the empty user set by default,
    // requests carry no token and no authentication is sent.
    void Open(std::vector<std::string> endpoints, uint32_t timeoutMs = 2000, std::string user = "",
              std::string password = "")
    {
        FleetStoreSettings settings;
        settings.endpoints = std::move(endpoints);
        settings.timeoutMs = timeoutMs;
        settings.user = std::move(user);
        settings.password = std::move(password);
        OpenFleetStore(settings, &store_);
    }

    // Lines up an answer from a member that can be reached. An error status is still an answer:
    // the client reports it and does not go on to the next member.
    void Reply(int status, std::string body, int64_t takesMs = 1)
    {
        fake::HttpReply reply;
        reply.status = status;
        reply.body = std::move(body);
        reply.takesMs = takesMs;
        replies_.push_back(reply);
    }

    // Lines up a member that cannot be reached. With 0 ms it fails at once as a refused
    // connection, 12029. With more time than the request is allowed, it fails as a timeout, 12002,
    // and uses up the time allowed and no more.
    void Down(int64_t takesMs = 0)
    {
        fake::HttpReply reply;
        reply.unreachable = true;
        reply.takesMs = takesMs;
        replies_.push_back(reply);
    }

    // at() throws when the client has sent fewer requests than the test expects, so the test fails
    // and does not read past the list.
    static const fake::HttpCall& Call(size_t index) { return fake::HttpCalls().at(index); }

    static std::string Header(const fake::HttpCall& call, const std::string& name)
    {
        for (const auto& header : call.headers) {
            if (header.first == name) {
                return header.second;
            }
        }
        // A text of its own, so that a header not sent can be told from one sent empty.
        return "<none>";
    }

    static Json BodyOf(const fake::HttpCall& call) { return Json::parse(call.body); }

    static std::string Base64(const std::string& bytes) { return EncodeBase64(bytes); }

    // The answer to a claim on a key that exists already. It has no "succeeded" member, so the
    // client has to read its absence as a lost claim. The holder is the base64 value of the first
    // key in the range that the transaction's failure branch has read.
    static std::string HeldBy(const std::string& host)
    {
        return R"({"header":{"revision":"7"},"responses":[{"response_range":{"header":{"revision":"7"},"kvs":[{"key":")" +
               Base64("vesk/k") + R"(","create_revision":"5","value":")" + Base64(host) + R"("}],"count":"1"}}]})";
    }
};

// The answer to a claim that created the key. It names no holder, so the client has to fill that
// in from the host it was called with.
constexpr char kWon[] = R"({"header":{"revision":"6"},"succeeded":true,"responses":[{"response_put":{}}]})";

TEST_F(FleetStoreTest, AClaimIsOneTransactionThatCreatesTheKeyUnderTheLease)
{
    Reply(200, kWon);
    // In etcd a create revision of 0 means that the key does not exist. Comparing and writing in
    // one transaction lets a single host win when several claim the same key at once. The key
    // hangs on the lease, so it goes when the lease runs out.
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(
        ClaimFleetKey(&store_, "vesk/6e8a71fac3bf162c/20261223T1015Z", "host-a", 7587868391247311882, &claim, &failure))
        << failure.text;
    EXPECT_TRUE(claim.won);
    EXPECT_EQ(claim.holder, "host-a");
    EXPECT_EQ(failure.problem, StoreProblem::None);

    ASSERT_EQ(fake::HttpCalls().size(), 1u);
    const fake::HttpCall& call = Call(0);
    EXPECT_EQ(call.url, "http://10.0.0.1:2379/v3/kv/txn");
    EXPECT_EQ(Header(call, "Content-Type"), "application/json");
    EXPECT_EQ(Header(call, "Authorization"), "<none>");
    EXPECT_EQ(call.timeoutMs, 2000u);
    std::string key = Base64("vesk/6e8a71fac3bf162c/20261223T1015Z");
    // The extra pair of braces around each object makes it an array with one element, the form in
    // which a transaction takes its lists. The lease id goes as text because it is above 2^53,
    // where a reader that keeps numbers as doubles would lose its last digits.
    Json expected = {
        {"compare", {{{"key", key}, {"result", "EQUAL"}, {"target", "CREATE"}, {"create_revision", "0"}}}},
        {"success", {{{"request_put", {{"key", key}, {"value", Base64("host-a")}, {"lease", "7587868391247311882"}}}}}},
        {"failure", {{{"request_range", {{"key", key}}}}}},
    };
    // Compared as parsed JSON, so the order of the members in the body does not matter.
    EXPECT_EQ(BodyOf(call), expected) << call.body;
}

TEST_F(FleetStoreTest, ALostClaimNamesTheHolderFromTheSameTransaction)
{
    Reply(200, HeldBy("host-b"));
    FleetClaim claim;
    // Set the wrong way beforehand: a claim that is reused must not keep the win of an earlier
    // call.
    claim.won = true;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    EXPECT_FALSE(claim.won);
    EXPECT_EQ(claim.holder, "host-b");
    // One request shows that the holder is not asked for separately; the key could be gone by the
    // time of a second request.
    EXPECT_EQ(fake::HttpCalls().size(), 1u);
}

TEST_F(FleetStoreTest, AnAnswerThatIsAnErrorOrCannotBeReadIsAFailureThatSaysWhy)
{
    // An answer with status 200 that lacks what the call needs is a failure too. The status alone
    // does not settle the problem: a 404 is NoLease with the lease message and Failed with a plain
    // "Not Found". Nor does the code in the body, which is 3 both for the missing user name,
    // Refused, and for the missing key, Failed. The message has to decide.
    const struct {
        const char* name;
        int status;
        std::string body;
        StoreProblem problem;
        // The whole failure text, which is one line. In a JSON message the carriage return and the
        // line feed each become a blank, hence the two blanks after "broken". From a body that is
        // not JSON, the first line is taken.
        std::string text;
    } cases[] = {
        {"not JSON", 200, "<html>", StoreProblem::Failed,
         "the store at http://10.0.0.1:2379 gave an answer that cannot be read: it is not a JSON object"},
        {"JSON but no object", 200, "[1,2]", StoreProblem::Failed,
         "the store at http://10.0.0.1:2379 gave an answer that cannot be read: it is not a JSON object"},
        {"held, without the key's value", 200, R"({"responses":[{"response_range":{"kvs":[]}}]})", StoreProblem::Failed,
         "the store at http://10.0.0.1:2379 gave an answer that cannot be read: the key is held, but no holder is "
         "given"},
        {"no responses at all", 200, R"({"header":{}})", StoreProblem::Failed,
         "the store at http://10.0.0.1:2379 gave an answer that cannot be read: the key is held, but no holder is "
         "given"},
        {"a holder that is not base64", 200, R"({"responses":[{"response_range":{"kvs":[{"value":"not base64!"}]}}]})",
         StoreProblem::Failed,
         "the store at http://10.0.0.1:2379 gave an answer that cannot be read: the holder is not base64"},
        {"a lease the store does not know", 404,
         R"({"error":"etcdserver: requested lease not found","message":"etcdserver: requested lease not found","code":5})",
         StoreProblem::NoLease,
         "the store at http://10.0.0.1:2379 answered 404: etcdserver: requested lease not found"},
        {"a path the store does not have", 404, "Not Found\n", StoreProblem::Failed,
         "the store at http://10.0.0.1:2379 answered 404: Not Found"},
        {"a key the user may not write", 403,
         R"({"error":"etcdserver: permission denied","message":"etcdserver: permission denied","code":7})",
         StoreProblem::Refused, "the store at http://10.0.0.1:2379 answered 403: etcdserver: permission denied"},
        {"line breaks in the store's message are no lines of the log", 500,
         R"({"message":"broken\r\n23.12.2026 10:15:00 Try to run task \"x\" - success."})", StoreProblem::Failed,
         "the store at http://10.0.0.1:2379 answered 500: broken  23.12.2026 10:15:00 Try to run task \"x\" - "
         "success."},
        {"nor in a body that is not JSON", 502, "bad gateway\r\nsecond line", StoreProblem::Failed,
         "the store at http://10.0.0.1:2379 answered 502: bad gateway"},
        {"a store that wants a user, where none is set", 400,
         R"({"error":"etcdserver: user name is empty","message":"etcdserver: user name is empty","code":3})",
         StoreProblem::Refused, "the store at http://10.0.0.1:2379 answered 400: etcdserver: user name is empty"},
        {"a request the store cannot take", 400,
         R"({"error":"etcdserver: key is not provided","message":"etcdserver: key is not provided","code":3})",
         StoreProblem::Failed, "the store at http://10.0.0.1:2379 answered 400: etcdserver: key is not provided"},
    };
    for (const auto& c : cases) {
        replies_.clear();
        fake::ResetHttp();
        // Opens the store again and sets the script again after the reset, so that no case sees an
        // answer, a request or a client state from the case before.
        SetUp();
        Reply(c.status, c.body);
        FleetClaim claim;
        StoreFailure failure;
        EXPECT_FALSE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << c.name;
        EXPECT_EQ(failure.problem, c.problem) << c.name;
        // The code is the HTTP status even where the status is 200 and the body is at fault.
        EXPECT_EQ(failure.code, static_cast<uint32_t>(c.status)) << c.name;
        EXPECT_EQ(std::string(failure.text), c.text) << c.name;
        EXPECT_FALSE(claim.won) << c.name;
    }
}

TEST_F(FleetStoreTest, ALongMessageOfTheStoreIsCut)
{
    std::string message(5000, 'm');
    Reply(500, R"({"message":")" + message + R"("})");
    FleetClaim claim;
    StoreFailure failure;
    EXPECT_FALSE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure));
    // Of the 5000 characters, 300 are kept; the part that names the member and the status comes
    // before them and is not counted.
    EXPECT_EQ(std::string(failure.text), "the store at http://10.0.0.1:2379 answered 500: " + message.substr(0, 300));
}

TEST_F(FleetStoreTest, ALeaseIsGrantedForItsTimeAndReadWithItsId)
{
    // The gateway writes 64-bit numbers as JSON strings, so the id and the time arrive in quotes.
    // The second answer below has them as plain numbers, and both forms have to be read.
    Reply(200, R"({"header":{"revision":"1"},"ID":"7587868391247311882","TTL":"3660"})");
    int64_t lease = 0;
    int64_t granted = 0;
    StoreFailure failure;
    ASSERT_TRUE(GrantFleetLease(&store_, 3660, &lease, &granted, &failure)) << failure.text;
    EXPECT_EQ(lease, 7587868391247311882);
    EXPECT_EQ(granted, 3660);
    EXPECT_EQ(Call(0).url, "http://10.0.0.1:2379/v3/lease/grant");
    EXPECT_EQ(BodyOf(Call(0)), (Json{{"TTL", 3660}}));

    // The store may give more time than asked, and numbers as numbers.
    Reply(200, R"({"ID":12,"TTL":5})");
    ASSERT_TRUE(GrantFleetLease(&store_, 1, &lease, &granted, &failure)) << failure.text;
    EXPECT_EQ(lease, 12);
    EXPECT_EQ(granted, 5);

    // An id has to be a number as a whole and fit 64 bits, so "12x" is not read as 12. In the last
    // case the status is 200 but the answer carries an error of its own, which is reported in
    // place of the id.
    const struct {
        const char* name;
        std::string body;
        std::string text;
    } unreadable[] = {
        {"no id", R"({"TTL":"5"})",
         "the store at http://10.0.0.1:2379 gave an answer that cannot be read: it has no lease id"},
        {"an id that is no number", R"({"ID":"12x"})",
         "the store at http://10.0.0.1:2379 gave an answer that cannot be read: it has no lease id"},
        {"an id beyond 64 bits", R"({"ID":"99999999999999999999"})",
         "the store at http://10.0.0.1:2379 gave an answer that cannot be read: it has no lease id"},
        {"the error of the answer's own", R"({"ID":"0","error":"lessor: too many leases"})",
         "the store at http://10.0.0.1:2379 answered 200: lessor: too many leases"},
    };
    for (const auto& u : unreadable) {
        Reply(200, u.body);
        // Set to a value that no answer here gives, to show that a failed grant leaves the
        // caller's lease as it was.
        lease = granted = -1;
        EXPECT_FALSE(GrantFleetLease(&store_, 5, &lease, &granted, &failure)) << u.name;
        EXPECT_EQ(failure.problem, StoreProblem::Failed) << u.name;
        EXPECT_EQ(std::string(failure.text), u.text) << u.name;
        EXPECT_EQ(lease, -1) << u.name;
    }
}

TEST_F(FleetStoreTest, TheVersionIsTheAnsweringMembersOwn)
{
    Reply(200, R"({"header":{},"version":"3.4.23","dbSize":"20480","leader":"3319814642761637952"})");
    std::string version;
    StoreFailure failure;
    ASSERT_TRUE(ReadFleetStoreVersion(&store_, &version, &failure)) << failure.text;
    EXPECT_EQ(version, "3.4.23");
    EXPECT_EQ(Call(0).url, "http://10.0.0.1:2379/v3/maintenance/status");
    // The call has nothing to say, but its body is still an empty JSON object and not an empty
    // text.
    EXPECT_EQ(BodyOf(Call(0)), Json::object());

    Reply(200, R"({"header":{}})");
    EXPECT_FALSE(ReadFleetStoreVersion(&store_, &version, &failure));
    EXPECT_EQ(std::string(failure.text),
              "the store at http://10.0.0.1:2379 gave an answer that cannot be read: it has no version");
}

TEST_F(FleetStoreTest, MembersAreTriedInTurnAndTheOneThatAnsweredComesFirstNext)
{
    Open({"http://10.0.0.1:2379", "http://10.0.0.2:2379/", "http://10.0.0.3:2379"}, 3000);
    // The first member is down and the second answers. The client remembers the second, so the
    // next claim below goes straight to it and needs one request, not two.
    Down();
    Reply(200, kWon);
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    EXPECT_TRUE(claim.won);
    ASSERT_EQ(fake::HttpCalls().size(), 2u);
    EXPECT_EQ(Call(0).url, "http://10.0.0.1:2379/v3/kv/txn");
    EXPECT_EQ(Call(1).url, "http://10.0.0.2:2379/v3/kv/txn");  // a trailing slash makes no double one

    Reply(200, HeldBy("host-b"));
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    ASSERT_EQ(fake::HttpCalls().size(), 3u);
    EXPECT_EQ(Call(2).url, "http://10.0.0.2:2379/v3/kv/txn");
}

TEST_F(FleetStoreTest, EachMemberHasAShareOfTheTimeLeftAndTheCallEndsInTime)
{
    // The first member takes all of its share (a host that is down, whose
    // connection is never answered), the second answers.
    Open({"http://10.0.0.1:2379", "http://10.0.0.2:2379", "http://10.0.0.3:2379"}, 3000);
    // The first share is 3000 / 3 = 1000 ms, and the fake uses up just that much of the 5000. The
    // second member is then offered 2000 / 2 = 1000 ms and answers after 10, which makes the 1010
    // ms checked below.
    Down(5000);
    Reply(200, kWon, 10);
    int64_t start = fake::Elapsed();
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    ASSERT_EQ(fake::HttpCalls().size(), 2u);
    EXPECT_EQ(Call(0).timeoutMs, 1000u);
    EXPECT_EQ(Call(1).timeoutMs, 1000u);  // 2000 ms left for two
    EXPECT_EQ(fake::Elapsed() - start, 1010);

    // When none answers, the call ends when its time is up, naming each
    // member and why.
    Down(5000);
    Down(5000);
    Down(5000);
    start = fake::Elapsed();
    EXPECT_FALSE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure));
    EXPECT_EQ(fake::Elapsed() - start, 3000);
    EXPECT_EQ(failure.problem, StoreProblem::Unreachable);
    // There is one code for the whole call, while the text gives the reason of each member.
    EXPECT_EQ(failure.code, fake::kFakeHttpTimeout);
    EXPECT_EQ(std::string(failure.text),
              "the store cannot be reached (http://10.0.0.2:2379: The operation timed out (12002); "
              "http://10.0.0.3:2379: The operation timed out (12002); "
              "http://10.0.0.1:2379: The operation timed out (12002))");
}

TEST_F(FleetStoreTest, MembersThatRefuseAtOnceAreAllTried)
{
    Open({"http://10.0.0.1:2379", "http://10.0.0.2:2379"});
    Down();
    Down();
    FleetClaim claim;
    StoreFailure failure;
    EXPECT_FALSE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::Unreachable);
    EXPECT_EQ(failure.code, fake::kFakeHttpCannotConnect);
    EXPECT_EQ(std::string(failure.text),
              "the store cannot be reached (http://10.0.0.1:2379: A connection with the server could not be "
              "established (12029); http://10.0.0.2:2379: A connection with the server could not be established "
              "(12029))");
    // The share is worked out anew before each member: the first was offered 2000 / 2 = 1000 ms
    // but used none of it, so the second has 2000 / 1.
    EXPECT_EQ(Call(1).timeoutMs, 2000u);  // the whole time was left for the second
}

TEST_F(FleetStoreTest, AStoreWithoutMembersIsUnreachable)
{
    Open({});
    std::string version;
    StoreFailure failure;
    // With no members there is nothing to divide the time by and no request to make, so the call
    // has to fail before either.
    EXPECT_FALSE(ReadFleetStoreVersion(&store_, &version, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::Unreachable);
    EXPECT_STREQ(failure.text, "the store has no members set");
    EXPECT_TRUE(fake::HttpCalls().empty());
}

TEST_F(FleetStoreTest, TheTlsSettingsReachTheRequest)
{
    // Filled in by hand because Open takes no TLS settings. The client hands the names on as they
    // are, both the files and the thumbprint; which of them a platform uses is not its concern.
    FleetStoreSettings settings;
    settings.endpoints = {"https://etcd.example:2379"};
    settings.authorityFile = "/etc/vesk/ca.pem";
    settings.certificateFile = "/etc/vesk/client.pem";
    settings.keyFile = "/etc/vesk/client-key.pem";
    settings.certificateThumbprint = "0123456789abcdef0123456789abcdef01234567";
    OpenFleetStore(settings, &store_);
    Reply(200, R"({"version":"3.4.23"})");
    std::string version;
    StoreFailure failure;
    ASSERT_TRUE(ReadFleetStoreVersion(&store_, &version, &failure)) << failure.text;
    EXPECT_EQ(Call(0).url, "https://etcd.example:2379/v3/maintenance/status");
    EXPECT_EQ(Call(0).authorityFile, "/etc/vesk/ca.pem");
    EXPECT_EQ(Call(0).certificateFile, "/etc/vesk/client.pem");
    EXPECT_EQ(Call(0).keyFile, "/etc/vesk/client-key.pem");
    EXPECT_EQ(Call(0).certificateThumbprint, "0123456789abcdef0123456789abcdef01234567");
}

// The answer to a successful authentication; its token is what later requests are expected to
// carry.
constexpr char kToken[] = R"({"header":{},"token":"IyvvHOmuHEQjcWzl.19"})";
constexpr char kBadPassword[] =
    R"({"error":"etcdserver: authentication failed, invalid user ID or password","message":"etcdserver: authentication failed, invalid user ID or password","code":3})";
// Sent with status 401, this makes the client drop its token and authenticate again, once per
// call.
constexpr char kInvalidToken[] =
    R"({"error":"etcdserver: invalid auth token","message":"etcdserver: invalid auth token","code":16})";

TEST_F(FleetStoreTest, AUserAuthenticatesFirstAndSendsTheTokenWithEachCall)
{
    // The quotes in the password show that the body is built as JSON, with escapes, and not pasted
    // together from texts.
    Open({"http://10.0.0.1:2379"}, 2000, "fleet", "secret \"word\"");
    Reply(200, kToken);
    Reply(200, kWon);
    Reply(200, HeldBy("host-b"));
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    ASSERT_EQ(fake::HttpCalls().size(), 3u);  // one authentication for both
    EXPECT_EQ(Call(0).url, "http://10.0.0.1:2379/v3/auth/authenticate");
    EXPECT_EQ(BodyOf(Call(0)), (Json{{"name", "fleet"}, {"password", "secret \"word\""}}));
    EXPECT_EQ(Header(Call(0), "Authorization"), "<none>");
    // The token goes into the header as it is, with no "Bearer" before it.
    EXPECT_EQ(Header(Call(1), "Authorization"), "IyvvHOmuHEQjcWzl.19");
    EXPECT_EQ(Header(Call(2), "Authorization"), "IyvvHOmuHEQjcWzl.19");
}

TEST_F(FleetStoreTest, ATokenTheStoreNoLongerKnowsIsHadAnewOnce)
{
    Open({"http://10.0.0.1:2379"}, 2000, "fleet", "secret");
    // Four answers for one claim: the first token, its refusal, a new token and the claim sent
    // again.
    Reply(200, kToken);
    Reply(401, kInvalidToken);
    Reply(200, R"({"token":"second.20"})");
    Reply(200, kWon);
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    EXPECT_TRUE(claim.won);
    ASSERT_EQ(fake::HttpCalls().size(), 4u);
    EXPECT_EQ(Call(2).url, "http://10.0.0.1:2379/v3/auth/authenticate");
    EXPECT_EQ(Header(Call(3), "Authorization"), "second.20");
    // The repeated claim is the same request, byte for byte; just the token in its header differs.
    EXPECT_EQ(Call(3).body, Call(1).body);

    // Refused again after a new token: the call fails, with no third try.
    Reply(401, kInvalidToken);
    Reply(200, R"({"token":"third.21"})");
    Reply(401, kInvalidToken);
    EXPECT_FALSE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::Refused);
    EXPECT_EQ(failure.code, 401u);
    EXPECT_STREQ(failure.text, "the store at http://10.0.0.1:2379 answered 401: etcdserver: invalid auth token");
    EXPECT_EQ(fake::HttpCalls().size(), 7u);
}

TEST_F(FleetStoreTest, AWrongPasswordIsRefusedWithTheStoresReason)
{
    Open({"http://10.0.0.1:2379"}, 2000, "fleet", "wrong");
    Reply(400, kBadPassword);
    FleetClaim claim;
    StoreFailure failure;
    EXPECT_FALSE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure));
    EXPECT_EQ(failure.problem, StoreProblem::Refused);
    EXPECT_EQ(failure.code, 400u);
    // A failed authentication has a text of its own that names the user but not the password.
    EXPECT_STREQ(failure.text,
                 "the store at http://10.0.0.1:2379 refused the user \"fleet\": etcdserver: authentication failed, "
                 "invalid user ID or password");
    EXPECT_EQ(fake::HttpCalls().size(), 1u);  // the claim itself is not sent
}

TEST_F(FleetStoreTest, AStoreWithoutAuthenticationIsCalledWithoutTokenUntilItWantsOne)
{
    Open({"http://10.0.0.1:2379"}, 2000, "fleet", "secret");
    // This answer has no "message", just an "error", so the client has to read either. It also
    // means that authentication is off, which the client takes as leave to go on without a token
    // and remembers for later calls.
    Reply(400, R"({"error":"etcdserver: authentication is not enabled","code":9})");
    Reply(200, kWon);
    Reply(200, kWon);
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    ASSERT_EQ(fake::HttpCalls().size(), 3u);  // asked once
    EXPECT_EQ(Header(Call(1), "Authorization"), "<none>");
    EXPECT_EQ(Header(Call(2), "Authorization"), "<none>");

    // Once it has turned authentication on, it asks for the user.
    Reply(400, R"({"error":"etcdserver: user name is empty","code":3})");
    Reply(200, kToken);
    Reply(200, kWon);
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    ASSERT_EQ(fake::HttpCalls().size(), 6u);
    EXPECT_EQ(Call(4).url, "http://10.0.0.1:2379/v3/auth/authenticate");
    EXPECT_EQ(Header(Call(5), "Authorization"), "IyvvHOmuHEQjcWzl.19");
}

TEST_F(FleetStoreTest, AuthenticationAndTheCallShareOneTimeLimit)
{
    Open({"http://10.0.0.1:2379"}, 2000, "fleet", "secret");
    // Authentication takes 1500 of the 2000 ms, so the claim after it is offered the remaining 500
    // and not a fresh limit.
    Reply(200, kToken, 1500);
    Reply(200, kWon, 10);
    FleetClaim claim;
    StoreFailure failure;
    ASSERT_TRUE(ClaimFleetKey(&store_, "vesk/k", "host-a", 1, &claim, &failure)) << failure.text;
    EXPECT_EQ(Call(1).timeoutMs, 500u);
}

}  // namespace

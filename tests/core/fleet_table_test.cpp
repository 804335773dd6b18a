// The fleet table in whole runs on the fake platform, against a small etcd
// of the test's own behind the fake's HTTP: one fleet table and one
// settings file, reused by every test; the store's answers as etcd's JSON
// gateway gives them.
#include "scheduler/fleet_table.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "check/status_report.h"
#include "check/table_check.h"
#include "platform/fake/fake_http.h"
#include "scheduler/base64.h"
#include "scheduler/fleet_key.h"
#include "scheduler/run_events.h"
#include "scheduler/state_file.h"
#include "scheduler_fixture.h"

namespace {

using Json = nlohmann::json;

// The fake keeps files by full path, so a test that swaps, removes or distrusts the fleet table
// has to name this same string.
constexpr char kFleetTable[] = "C:\\Vesk\\VeskNT.fleet.tab";
// nightly.cmd is due every minute and report.cmd in even ones. From a start at 10:05:30 both are
// due at 10:06, nightly.cmd alone at 10:07, and both again at 10:08; the expected launches and
// claims below rest on that pattern.
constexpr char kFleetLines[] = "* * * * nightly.cmd\n*/2 * * * report.cmd\n";
// The text ends inside section Fleet with a line break, so a test can append more keys of that
// section, or open another section such as [Jobs], by plain concatenation. Prefix and TimeoutMs
// are left out, so their defaults, "vesk" and 2000 ms, are in force.
constexpr char kFleetSettings[] = "[Fleet]\nEndpoints=http://10.0.0.1:2379, http://10.0.0.2:2379\nHost=host-a\n";
constexpr char kOrdinary[] = "* * * * local.cmd\n";

// Global because the report hook is given a plain function, which can hold no fixture pointer.
// Fresh empties it, so events do not carry over from one run to the next.
std::vector<std::string> gEvents;

void RecordEvent(const HostEvent& event)
{
    // The first string follows the id after a blank and each further one after a bar: id 103 with
    // two strings gives "103: nightly.cmd | why", and an event without strings is only "103:".
    std::string text = std::to_string(event.id) + ":";
    for (int i = 0; i < event.count; ++i) {
        text += std::string(i > 0 ? " | " : " ") + event.strings[i];
    }
    gEvents.push_back(text);
}

// etcd as far as the fleet asks it: leases granted, keys created once and
// then held, the holder read back; down while `down` says so.
struct Store {
    // Nothing here expires: leases are granted but not tied to keys, so a key stays held until the
    // store is replaced. Tests also write into this map before a run to play another host that
    // claimed first.
    std::map<std::string, std::string> keys;  // key -> holder
    int64_t nextLease = 7000;
    // Asked again at every call, so a test can let it read the fake clock and have the store fail
    // or return in the middle of a run.
    std::function<bool()> down = [] { return false; };
    // The fake clock time one call costs. It shows in launch times: a lease and two claims at 5 ms
    // each put the start 15 ms after the claiming began.
    int64_t takesMs = 5;

    fake::HttpReply Answer(const fake::HttpCall& call)
    {
        fake::HttpReply reply;
        reply.takesMs = takesMs;
        // Decided before the body is looked at, so a call to a store that is down changes no key
        // and uses up no lease number. It still costs takesMs.
        if (down()) {
            reply.unreachable = true;
            return reply;
        }
        Json request = Json::parse(call.body);
        if (call.url.ends_with("/v3/lease/grant")) {
            // The gateway writes 64-bit integers as JSON strings, so ID and TTL go out as text.
            // The request's TTL must be a JSON number, since get<int64_t> throws on a string.
            reply.body =
                Json{{"ID", std::to_string(nextLease++)}, {"TTL", std::to_string(request["TTL"].get<int64_t>())}}
                    .dump();
        } else if (call.url.ends_with("/v3/kv/txn")) {
            std::string key;
            // Keys and values are bytes to etcd and travel in base64 through the gateway. The map
            // holds them decoded, so tests can compare with plain keys and host names.
            DecodeBase64(request["compare"][0]["key"].get<std::string>(), &key);
            // Whether the key is in the map is the whole decision: the first claim stores its
            // host, and each later claim of that key gets the holder back, even when the same host
            // asks again.
            auto held = keys.find(key);
            if (held == keys.end()) {
                std::string host;
                DecodeBase64(request["success"][0]["request_put"]["value"].get<std::string>(), &host);
                keys[key] = host;
                reply.body = R"({"succeeded":true,"responses":[{"response_put":{}}]})";
            } else {
                // "succeeded" is absent here rather than false, because the gateway leaves out
                // fields that have their default value. The client must take a missing field as a
                // lost claim and read the holder from the range response.
                reply.body =
                    Json{{"responses",
                          Json::array({Json{{"response_range", Json{{"kvs", Json::array({Json{
                                                                                {"value", EncodeBase64(held->second)},
                                                                            }})}}}}})}}
                        .dump();
            }
        } else if (call.url.ends_with("/v3/maintenance/status")) {
            reply.body = R"({"version":"3.5.16"})";
        } else {
            // A path the store does not know gets an error reply instead of an empty success. The
            // login call is one of these, so the test with a user answers it in its own script.
            reply.status = 404;
            reply.body = R"({"message":"no such call"})";
        }
        return reply;
    }
};

class FleetTableTest : public WholeRunTest {
protected:
    Store store_;

    void SetUp() override
    {
        WholeRunTest::SetUp();
        Fresh();
    }

    // Everything as a test begins: the fixture's files, the store empty, a
    // run at 10:05:30.
    void Fresh()
    {
        // The run's state and the fake are reset before any file or script is set up, so what
        // follows is the starting point of the next run. Tests that make several runs call Fresh
        // between them for the same reason.
        ResetRunState();
        fake::Reset("2026-12-22 10:05:30");
        fake::SetProgramDirectory(kDirectory);
        ForgetFileVerdicts();
        // Assigned in place: the script below reaches the store through this fixture, so it sees
        // the new store, and also whatever a test changes in store_ later on.
        store_ = Store{};
        fake::ResetHttp();
        fake::SetHttpScript([this](const fake::HttpCall& call) { return store_.Answer(call); });
        fake::SetFile(kTable, kOrdinary);
        fake::SetFile(kFleetTable, kFleetLines);
        fake::SetFile(kSettings, kFleetSettings);
        gEvents.clear();
        SetHostReport(RecordEvent);
    }
    void TearDown() override
    {
        // The hook and the HTTP script outlive a test unless they are taken back, and the script
        // holds a pointer to this fixture, which is destroyed after TearDown.
        SetHostReport(nullptr);
        fake::ResetHttp();
    }

    // A run from 10:05:30 to `stop` (the minutes 10:06 on are ticks).
    void RunUntil(const char* stop)
    {
        // The stop has to be booked before Run is entered, because Run returns only once it has
        // been requested. The fake clock fires it on the way.
        fake::AtLocal(stop, RequestStop);
        Run();
    }

    // The key of `line` due at 10:`minute` on the 22nd, in UTC.
    static std::string KeyOf(const char* line, int minute)
    {
        constexpr int64_t k1000 = 1797933600;  // 2026-12-22 10:00 UTC
        std::string text(line);
        // The key is made from the line's text, so `line` must be written exactly as in the fleet
        // table, schedule included. Minute 7 gives 1797933600 + 420 = 1797934020. The test clock's
        // local time is UTC, so 10:07 in the log and in the key are the same minute.
        return MakeFleetKey("vesk", text.data(), text.size(), k1000 + 60 * minute);
    }

    // The requests made, as "grant" or "claim KEY", in order.
    static std::vector<std::string> Requests()
    {
        // Built from what the fake recorded, failed calls included: a grant sent to an unreachable
        // member counts as a request. A grant is shown with its TTL in seconds, and a call of
        // another kind as its bare URL. Each body must be JSON, or the parse throws.
        std::vector<std::string> requests;
        for (const fake::HttpCall& call : fake::HttpCalls()) {
            Json body = Json::parse(call.body);
            if (call.url.ends_with("/v3/lease/grant")) {
                requests.push_back("grant " + std::to_string(body["TTL"].get<int64_t>()));
            } else if (call.url.ends_with("/v3/kv/txn")) {
                std::string key;
                DecodeBase64(body["compare"][0]["key"].get<std::string>(), &key);
                requests.push_back("claim " + key);
            } else {
                requests.push_back(call.url);
            }
        }
        return requests;
    }

    // Drops the lines that contain `words`, so that a position in the result does not shift with
    // the number of ordinary launches logged in between.
    static std::vector<std::string> LogLinesWithout(const char* words)
    {
        std::vector<std::string> kept;
        for (const std::string& line : LogLines()) {
            if (line.find(words) == std::string::npos) {
                kept.push_back(line);
            }
        }
        return kept;
    }
};

TEST_F(FleetTableTest, ADueLineWonStartsThroughTheDoorAfterTheOrdinaryLinesUnderOneLeaseAMinute)
{
    const std::string nightly0606 = KeyOf("* * * * nightly.cmd", 6);
    const std::string report0606 = KeyOf("*/2 * * * report.cmd", 6);
    const std::string nightly0607 = KeyOf("* * * * nightly.cmd", 7);
    fake::SetFile(kSettings, std::string(kFleetSettings) + "[Jobs]\nOutput=out\n");
    // Each call of the store takes 0.9 s: the ordinary line waits for none
    // of them, and the lines won start once the minute's claims are made.
    store_.takesMs = 900;
    RunUntil("2026-12-22 10:07:30");

    // At 10:06 a lease and two claims cost 3 x 0.9 = 2.7 s, and both lines start together after
    // the last claim. At 10:07 only nightly.cmd is due, so a lease and one claim make 1.8 s.
    // local.cmd starts on the full minute both times.
    EXPECT_EQ(LaunchTimes(),
              (std::vector<std::string>{"local.cmd@10:06:00.000", "nightly.cmd@10:06:02.700", "report.cmd@10:06:02.700",
                                        "local.cmd@10:07:00.000", "nightly.cmd@10:07:01.800"}));
    // One lease for each minute, for the rest of it and an hour, and each due
    // line's key of its minute in UTC.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"grant 3660", "claim " + nightly0606, "claim " + report0606,
                                                    "grant 3660", "claim " + nightly0607}));
    EXPECT_EQ(store_.keys.at(nightly0606), "host-a");
    // As a table line: its launch report, and its output under its own name.
    EXPECT_EQ(LogLines()[2], "22.12.2026 10:06:00 Try to run task \"local.cmd\" - success.");
    EXPECT_EQ(LogLines()[3], "22.12.2026 10:06:02 Try to run task \"nightly.cmd\" - success.");
    // Asserted, not expected, because the indexes below would run past the end of a shorter list.
    ASSERT_EQ(fake::Launches().size(), 5u);
    // Fleet lines are counted on their own from 1 and named "fleet1", so they cannot share an
    // output file with "line1" of the ordinary table in the same minute.
    EXPECT_EQ(fake::Launches()[1].outputFile, "C:\\Vesk\\out\\20261222-1006-fleet1.txt");
    EXPECT_EQ(fake::Launches()[2].outputFile, "C:\\Vesk\\out\\20261222-1006-fleet2.txt");
    EXPECT_EQ(fake::Launches()[0].outputFile, "C:\\Vesk\\out\\20261222-1006-line1.txt");
}

// Two hosts down from 10:08 catch up at 10:30: each fleet line claims its
// last missed minute, so that the first host to come back runs it once and
// the other finds the key; the keys outlive their minute by CatchUpHours and
// an hour.
TEST_F(FleetTableTest, ACaughtUpLineClaimsItsLastMissedMinuteSoThatTwoHostsRunItOnce)
{
    const std::string state = "C:\\Vesk\\VeskNT.state";
    const std::string settings = std::string(kFleetSettings) + "[Jobs]\nCatchUpHours=2\n";
    fake::SetFile(kSettings, settings);
    // The ordinary table is emptied so that the launch lists hold fleet lines alone.
    fake::SetFile(kTable, "");
    // The first run leaves a state file in which 10:07 is the last minute dealt with. The TTL
    // grows with CatchUpHours: 60 s of the minute, 7200 s to catch up and 3600 s more make 10860.
    RunUntil("2026-12-22 10:07:30");
    EXPECT_EQ(Requests(), (std::vector<std::string>{"grant 10860", "claim " + KeyOf("* * * * nightly.cmd", 6),
                                                    "claim " + KeyOf("*/2 * * * report.cmd", 6), "grant 10860",
                                                    "claim " + KeyOf("* * * * nightly.cmd", 7)}));
    // Read before the fake is reset. Both hosts start from this same text, as if they had gone
    // down at the same moment.
    const std::string stopped = fake::FileContent(state);

    struct Host {
        const char* name;
        std::vector<std::string> launches;
    };
    // The order matters: host-a comes first and takes the keys, host-b then finds them held. Its
    // starts at 10:30:40.015 are the lease and two claims of 5 ms each after the run began at
    // 10:30:40.
    const Host hosts[] = {{"host-a", {"nightly.cmd@10:30:40.015", "report.cmd@10:30:40.015"}}, {"host-b", {}}};
    for (const Host& h : hosts) {
        const char* host = h.name;
        SCOPED_TRACE(host);
        ResetRunState();
        fake::Reset("2026-12-22 10:30:40");
        fake::ResetHttp();
        // Only the HTTP fake is set up again. store_ is deliberately not replaced between the
        // rounds, since the keys host-a leaves in it are what host-b must find.
        fake::SetHttpScript([this](const fake::HttpCall& call) { return store_.Answer(call); });
        fake::SetFile(state, stopped);
        fake::SetFile(kTable, "");
        fake::SetFile(kFleetTable, kFleetLines);
        fake::SetFile(kSettings, std::string("[Fleet]\nEndpoints=http://10.0.0.1:2379\nHost=") + host +
                                     "\n[Jobs]\nCatchUpHours=2\n");
        // Stopping before 10:31 keeps every regular minute out of the run, so all requests and
        // launches come from catching up.
        fake::AtLocal("2026-12-22 10:30:50", RequestStop);
        Run();
        // One lease for the caught-up minute, kept two hours and one beyond now.
        EXPECT_EQ(Requests(), (std::vector<std::string>{"grant 10800", "claim " + KeyOf("* * * * nightly.cmd", 30),
                                                        "claim " + KeyOf("*/2 * * * report.cmd", 30)}));
        EXPECT_EQ(LaunchTimes(), h.launches);
        // Compares two truths: the message must be in the log exactly when this host launched
        // something. The 23 times are the minutes 10:08 to 10:30, both counted.
        EXPECT_EQ(Log().find("Task \"nightly.cmd\" was due 23 times since 22.12.2026 10:08 and missed: it runs "
                             "once now.") != std::string::npos,
                  !h.launches.empty());
        // The opposite case: the host that launched nothing must name the one that holds the line.
        EXPECT_EQ(Log().find("Fleet task \"nightly.cmd\" runs on host \"host-a\" this minute.") != std::string::npos,
                  h.launches.empty());
    }
    // The first host ran both, the second none.
    EXPECT_EQ(store_.keys.at(KeyOf("* * * * nightly.cmd", 30)), "host-a");
    EXPECT_EQ(store_.keys.at(KeyOf("*/2 * * * report.cmd", 30)), "host-a");
}

TEST_F(FleetTableTest, ALineHeldByAnotherHostIsOneLineNamingItMadePrintableAndBounded)
{
    // Both keys are taken before the run starts, so each claim is lost and the holder's name comes
    // back from the store.
    store_.keys[KeyOf("* * * * nightly.cmd", 6)] = "host-b";
    // A holder's name is whatever was stored, so this one tries to forge a log line of its own. It
    // carries a line break, an escape sequence and more text than a host name may have.
    store_.keys[KeyOf("*/2 * * * report.cmd", 6)] =
        "evil\r\n22.12.2026 10:06:00 Try to run task \"x\" - success.\x1b[0m" + std::string(80, 'z');
    RunUntil("2026-12-22 10:06:30");

    EXPECT_EQ(Commands(), (std::vector<std::string>{"local.cmd"}));
    // The whole log is compared, so an extra line would show. CR, LF and the escape character
    // become one "?" each, and the name is cut after 63 characters: 60 up to "[0m", then three of
    // the 80 z, then "...".
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "22.12.2026 10:05:30 Vesk service has being started.",
                  "22.12.2026 10:05:30 Fleet lines are claimed as host \"host-a\" under \"vesk/\" in the store at "
                  "http://10.0.0.1:2379, http://10.0.0.2:2379.",
                  "22.12.2026 10:06:00 Try to run task \"local.cmd\" - success.",
                  "22.12.2026 10:06:00 Fleet task \"nightly.cmd\" runs on host \"host-b\" this minute.",
                  "22.12.2026 10:06:00 Fleet task \"report.cmd\" runs on host \"evil??22.12.2026 10:06:00 Try to run "
                  "task \"x\" - success.?[0mzzz...\" this minute.",
                  "22.12.2026 10:06:30 Vesk service has beeing stopped."}));
}

TEST_F(FleetTableTest, AStoreDownIsOneLinePerDueLineAndNoStartUntilItIsBack)
{
    // Events=1 makes the run report events as well, which RecordEvent collects.
    fake::SetFile(kSettings, std::string(kFleetSettings) + "[Jobs]\nEvents=1\n");
    int64_t backAt = 0;
    {
        ClockReading reading;
        PlatformReadClock(&reading);
        // The clock stands at 10:05:30 here. Taking off 30 s gives 10:05:00, and 120 s more gives
        // 10:07:00.
        backAt = reading.utcSeconds - 30 + 120;  // 10:07:00
    }
    // backAt is held by reference, so it has to stay alive until RunUntil returns.
    store_.down = [&backAt] {
        ClockReading reading;
        PlatformReadClock(&reading);
        return reading.utcSeconds < backAt;
    };
    RunUntil("2026-12-22 10:08:30");

    // Each member tried within the time, then every due line of the minute
    // runs nowhere, without a claim being tried.
    const std::string why = "the store cannot be reached (http://10.0.0.1:2379: A connection with the server could "
                            "not be established (12029); http://10.0.0.2:2379: A connection with the server could "
                            "not be established (12029))";
    std::vector<std::string> fleetLines;
    for (const std::string& line : LogLines()) {
        if (line.find("Fleet task") != std::string::npos) {
            fleetLines.push_back(line);
        }
    }
    EXPECT_EQ(fleetLines, (std::vector<std::string>{
                              "22.12.2026 10:06:00 Fleet task \"nightly.cmd\" runs nowhere this minute: " + why + ".",
                              "22.12.2026 10:06:00 Fleet task \"report.cmd\" runs nowhere this minute: " + why + "."}));
    // One event for each due fleet line, with the same reason as in the log but without the
    // closing period. The ordinary line's launches add none.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"103: nightly.cmd | " + why, "103: report.cmd | " + why}));
    // The ordinary line every minute; the fleet's from the minute the store is back.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"local.cmd", "local.cmd", "nightly.cmd", "local.cmd", "nightly.cmd",
                                                    "report.cmd"}));
    ASSERT_GE(fake::HttpCalls().size(), 2u);
    // Both entries are the same grant of 10:06: the second member is asked after the first could
    // not be reached, in the order of Endpoints=.
    EXPECT_EQ(fake::HttpCalls()[0].url, "http://10.0.0.1:2379/v3/lease/grant");
    EXPECT_EQ(fake::HttpCalls()[1].url, "http://10.0.0.2:2379/v3/lease/grant");
    EXPECT_EQ(Requests().at(2), "grant 3660");        // 10:07, the store back
    // Seven requests: the two failed grants, then the grant and one claim of 10:07, then the grant
    // and two claims of 10:08. A claim at 10:06 would raise the count.
    EXPECT_EQ(Requests().size(), 3u + 1u + 2u + 1u);  // 10:07 one line, 10:08 two
}

TEST_F(FleetTableTest, AStoreSoSlowThatTheMinuteEndsLeavesTheRestToRunNowhere)
{
    // 50 lines, each call taking 1.5 s: the lease and 39 claims fit in the
    // minute, and the 11 lines left are not claimed in a minute they were
    // not due.
    std::string lines;
    for (int i = 1; i <= 50; ++i) {
        // Due at 10:06 and no other minute of the run, so whatever starts or fails belongs to that
        // one minute.
        lines += "6 10 * * job" + std::to_string(i) + "\n";
    }
    fake::SetFile(kFleetTable, lines);
    fake::SetFile(kSettings, "[Fleet]\nEndpoints=http://10.0.0.1:2379\nHost=host-a\n");
    // Below the default limit of 2000 ms for a call, so the calls succeed and only their sum uses
    // up the minute: 40 x 1.5 s = 60 s.
    store_.takesMs = 1500;
    RunUntil("2026-12-22 10:07:30");

    EXPECT_EQ(Commands().size(), 2u + 39u);               // local.cmd at 10:06 and 10:07
    EXPECT_EQ(LaunchTimes().at(1), "job1@10:07:00.000");  // the fake's worker hands back with the minute's end
    int nowhere = 0;
    for (const std::string& line : LogLines()) {
        // The comparison adds 1 for each line that ends in this reason. It differs from the one
        // for a store that is down: here the store was never asked about these lines.
        nowhere += line.ends_with("runs nowhere this minute: the minute ended before the store was asked.");
    }
    EXPECT_EQ(nowhere, 11);
    // One lease and 39 claims. The 11 remaining lines cost no request.
    EXPECT_EQ(Requests().size(), 40u);
}

TEST_F(FleetTableTest, ABadValueIsOneLineAndTheFleetOffWhileTheTableRunsOn)
{
    // `section` is what follows "[Fleet]" in the settings. `tlsByFiles` picks how the platform
    // takes certificates: from files when true, from the Windows stores by thumbprint when false.
    // Some keys are valid in one way and refused in the other.
    struct BadCase {
        const char* name;
        std::string section;
        bool tlsByFiles;
        std::string line;  // after the timestamp
    };
    const std::string fleetOff = ". The fleet's lines run nowhere.";
    // Each case breaks one rule. A missing Endpoints= is reported as an empty value, one wrong
    // member refuses the whole list, and "2s" is refused outright, not read as 2. The thumbprint
    // has 39 digits where 40 are needed.
    const BadCase cases[] = {
        {"no member", "Prefix=ours\n", true,
         "Fleet setting Endpoints=\"\" not taken: no member of the store is named" + fleetOff},
        {"a member of another scheme", "Endpoints=http://10.0.0.1:2379 ftp://10.0.0.2\n", true,
         "Fleet setting Endpoints=\"http://10.0.0.1:2379 ftp://10.0.0.2\" not taken: the members are http:// or "
         "https:// addresses, at most 8, separated by commas or blanks" +
             fleetOff},
        {"a scheme alone", "Endpoints=https://\n", true,
         "Fleet setting Endpoints=\"https://\" not taken: the members are http:// or https:// addresses, at most 8, "
         "separated by commas or blanks" +
             fleetOff},
        {"a prefix that begins with a slash", "Endpoints=http://e:1\nPrefix=/vesk\n", true,
         "Fleet setting Prefix=\"/vesk\" not taken: a prefix is up to 63 letters, digits, \"-\", \"_\", \".\" and "
         "\"/\" between them" +
             fleetOff},
        {"a host with a blank", "Endpoints=http://e:1\nHost=host a\n", true,
         "Fleet setting Host=\"host a\" not taken: a name is 1 to 63 printable characters without blanks" + fleetOff},
        {"a time too short", "Endpoints=http://e:1\nTimeoutMs=50\n", true,
         "Fleet setting TimeoutMs=\"50\" not taken: the time is a number of milliseconds from 100 to 10000" + fleetOff},
        {"a time that is no number", "Endpoints=http://e:1\nTimeoutMs=2s\n", true,
         "Fleet setting TimeoutMs=\"2s\" not taken: the time is a number of milliseconds from 100 to 10000" + fleetOff},
        {"a thumbprint where files are taken", "Endpoints=https://e:1\nCertificateThumbprint=ab\n", true,
         "Fleet setting CertificateThumbprint=\"ab\" not taken: a certificate is named by its thumbprint on "
         "Windows; here CertFile= and KeyFile= name its files" +
             fleetOff},
        {"an authority's file where stores are taken", "Endpoints=https://e:1\nCAFile=ca.pem\n", false,
         "Fleet setting CAFile=\"ca.pem\" not taken: on Windows the authority and the client's certificate are "
         "taken from the machine's stores, the certificate by CertificateThumbprint=" +
             fleetOff},
        {"a thumbprint one digit short", "Endpoints=https://e:1\nCertificateThumbprint=" + std::string(39, 'a') + "\n",
         false,
         "Fleet setting CertificateThumbprint=\"" + std::string(39, 'a') +
             "\" not taken: a thumbprint is 40 hexadecimal digits" + fleetOff},
        {"a certificate without its key", "Endpoints=https://e:1\nCertFile=me.pem\n", true,
         "Fleet setting CertFile=\"me.pem\" not taken: a certificate file needs KeyFile= too" + fleetOff},
        {"a user without a password", "Endpoints=http://e:1\nUser=vesk\n", true,
         "Fleet setting User=\"vesk\" not taken: a user needs PasswordFile= too" + fleetOff},
        {"a password file that is not there", "Endpoints=http://e:1\nUser=vesk\nPasswordFile=etcd.pw\n", true,
         "Fleet setting PasswordFile=\"etcd.pw\" not taken: the file cannot be opened or read" + fleetOff},
    };
    for (const BadCase& c : cases) {
        // Every case needs a log and a call list of its own, as the checks look at fixed positions
        // and at an empty list.
        Fresh();
        // Set after Fresh, so that its reset of the HTTP fake cannot undo the choice.
        fake::SetHttpTlsByFiles(c.tlsByFiles);
        fake::SetFile(kSettings, "[Fleet]\n" + c.section);
        RunUntil("2026-12-22 10:06:30");
        // The refusal comes right after the start message, before any minute is reached. at()
        // throws if the line is missing, where [] would read past the end.
        EXPECT_EQ(LogLines().at(1), "22.12.2026 10:05:30 " + c.line) << c.name;
        EXPECT_EQ(Commands(), (std::vector<std::string>{"local.cmd"})) << c.name;
        // With the fleet off the store is not contacted at all, so the addresses in the cases need
        // not exist.
        EXPECT_TRUE(fake::HttpCalls().empty()) << c.name;
    }
}

TEST_F(FleetTableTest, TheHostIsTheMachinesNameUnlessSetAndWithoutOneTheFleetIsOff)
{
    fake::SetMachineName("BUILD-07");
    // No Host= here, so the name in the key's value can only come from the machine. It is stored
    // as it stands, capitals included.
    fake::SetFile(kSettings, "[Fleet]\nEndpoints=http://10.0.0.1:2379\n");
    RunUntil("2026-12-22 10:06:30");
    EXPECT_EQ(store_.keys.at(KeyOf("* * * * nightly.cmd", 6)), "BUILD-07");

    Fresh();
    // An empty name is how the fake says that the machine's name cannot be had. Host= is then the
    // only source, and leaving it out turns the fleet off instead of claiming under an empty name.
    fake::SetMachineName("");
    fake::SetFile(kSettings, "[Fleet]\nEndpoints=http://10.0.0.1:2379\n");
    RunUntil("2026-12-22 10:06:30");
    EXPECT_EQ(LogLines().at(1), "22.12.2026 10:05:30 Fleet setting Host=\"\" not taken: the machine's name cannot be "
                                "had, so Host= must name this host. The fleet's lines run nowhere.");
    EXPECT_TRUE(fake::HttpCalls().empty());
}

TEST_F(FleetTableTest, ThePasswordComesFromAProtectedFileAndIsNeverLoggedNorShown)
{
    fake::SetFile(kSettings, std::string(kFleetSettings) + "User=vesk\nPasswordFile=etcd.pw\n");
    // Only the first line counts, without its CR LF. The file lies in the program's directory,
    // which is where the relative PasswordFile= leads.
    fake::SetFile("C:\\Vesk\\etcd.pw", "s3cret-Pw\r\nignored second line\r\n");
    // Replaces the script set by Fresh: the login is answered here, and everything else still goes
    // to the store.
    fake::SetHttpScript([this](const fake::HttpCall& call) {
        if (call.url.ends_with("/v3/auth/authenticate")) {
            fake::HttpReply reply;
            reply.body = R"({"token":"tok.1"})";
            return reply;
        }
        return store_.Answer(call);
    });
    RunUntil("2026-12-22 10:06:30");
    ASSERT_FALSE(fake::HttpCalls().empty());
    // The login must be the very first call, ahead of the lease. Comparing the whole body shows
    // that neither the line break nor the second line got into the password.
    EXPECT_EQ(Json::parse(fake::HttpCalls()[0].body), (Json{{"name", "vesk"}, {"password", "s3cret-Pw"}}));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"local.cmd", "nightly.cmd", "report.cmd"}));
    // The search is for the beginning of the password, so a shortened form would be found as well.
    EXPECT_EQ(Log().find("s3cret"), std::string::npos);

    ::testing::internal::CaptureStdout();
    ProgramFiles files;
    ASSERT_TRUE(ResolveProgramFiles(&files));
    // The check reads the same settings, but prints to standard output and not to the log, so its
    // text has to be captured and searched separately.
    RunTableCheck(&files, nullptr);
    std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(report.find("s3cret"), std::string::npos);
    EXPECT_NE(report.find("    User: \"vesk\", with the password of PasswordFile (not shown)\n"), std::string::npos)
        << report;

    // A password file that another account may change is refused as the
    // settings would be, and the fleet is off.
    Fresh();
    fake::SetFile(kSettings, std::string(kFleetSettings) + "User=vesk\nPasswordFile=etcd.pw\n");
    fake::SetFile("C:\\Vesk\\etcd.pw", "s3cret-Pw\r\n");
    fake::SetUntrustedWriter("C:\\Vesk\\etcd.pw", "HOST\\mallory");
    RunUntil("2026-12-22 10:06:30");
    // Two lines in a fixed order: first who may change the file, then the setting not taken, which
    // refers to "the line above". Putting another message between them would make the second one
    // wrong.
    EXPECT_EQ(LogLines().at(1), "22.12.2026 10:05:30 Fleet's secret file \"C:\\Vesk\\etcd.pw\" refused: HOST\\mallory "
                                "may change it, where only the system, the administrators and the scheduler's own "
                                "account may. The fleet's lines run nowhere.");
    EXPECT_EQ(LogLines().at(2), "22.12.2026 10:05:30 Fleet setting PasswordFile=\"etcd.pw\" not taken: the file is "
                                "refused, as the line above says. The fleet's lines run nowhere.");
    EXPECT_TRUE(fake::HttpCalls().empty());
    EXPECT_EQ(Commands(), (std::vector<std::string>{"local.cmd"}));
}

TEST_F(FleetTableTest, WithoutTheSectionOrTheFileNothingOfTheFleetRuns)
{
    // The fleet table is still there from Fresh. Without section Fleet it is not enough to bring
    // about a claim.
    fake::SetFile(kSettings, "[Jobs]\nLogEnd=0\n");
    RunUntil("2026-12-22 10:06:30");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"local.cmd"}));
    EXPECT_TRUE(fake::HttpCalls().empty());

    Fresh();
    // The reverse: the section is set and the table is gone. The run announces its host and store
    // as usual, but with no line due it never calls the store.
    fake::RemoveFile(kFleetTable);
    RunUntil("2026-12-22 10:06:30");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"local.cmd"}));
    EXPECT_TRUE(fake::HttpCalls().empty());
    EXPECT_EQ(LogLines().size(), 4u);  // started, the fleet's line, local.cmd, stopped
}

TEST_F(FleetTableTest, AFleetTableAnotherAccountMayChangeIsRefusedAsTheTableIs)
{
    fake::SetUntrustedWriter(kFleetTable, "HOST\\mallory");
    RunUntil("2026-12-22 10:07:30");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"local.cmd", "local.cmd"}));
    EXPECT_TRUE(fake::HttpCalls().empty());
    // Without the launches the log holds the start, the fleet's own line, this refusal and the
    // stop. It appears at 10:06, the first minute, and is not repeated at 10:07 although the table
    // is still refused.
    EXPECT_EQ(LogLinesWithout("local.cmd").at(2),
              "22.12.2026 10:06:00 Fleet table \"C:\\Vesk\\VeskNT.fleet.tab\" refused: HOST\\mallory may change it, "
              "where only the system, the administrators and the scheduler's own account may. Nothing of it starts.");
    EXPECT_EQ(LogLinesWithout("local.cmd").size(), 4u);  // said once
}

// What the fleet decided at each line's last due minute is its state, as a
// table line's outcome is: kept in the state file across a restart, shown
// by -status (text and JSON) and given in the metrics.
TEST_F(FleetTableTest, EachLineKeepsWhatTheFleetDecidedAtItsLastDueMinuteAcrossARestart)
{
    fake::SetFile(kSettings, std::string(kFleetSettings) + "[Jobs]\nMetrics=metrics\n");
    // Lets the jobs end within the run, so that report.cmd has an outcome to keep, which the JSON
    // below shows as "exited".
    fake::SetJobRun([](const std::string&) { return fake::JobRun{2000, 0}; });
    store_.keys[KeyOf("* * * * nightly.cmd", 6)] = "host-b";
    // Down from 10:07 on: nightly.cmd's claim of 10:07 cannot be made.
    store_.down = [] {
        ClockReading reading;
        PlatformReadClock(&reading);
        return reading.utcSeconds >= 1797933600 + 7 * 60;
    };
    RunUntil("2026-12-22 10:07:30");
    // local.cmd in both minutes and report.cmd at 10:06, which is due in even minutes. nightly.cmd
    // never starts: it is held at 10:06 and cannot be claimed at 10:07.
    ASSERT_EQ(Commands(), (std::vector<std::string>{"local.cmd", "report.cmd", "local.cmd"}));

    // A restart within the minute: the states are taken back and written again at its stop.
    const std::string stateFile = fake::FileContent("C:\\Vesk\\VeskNT.state");
    // From here on a new process is played: state and fake are reset, every file is put back, and
    // the saved state file with them. The store is not replaced and still counts as down.
    ResetRunState();
    fake::Reset("2026-12-22 10:07:40");
    fake::SetProgramDirectory(kDirectory);
    ForgetFileVerdicts();
    fake::SetHttpScript([this](const fake::HttpCall& call) { return store_.Answer(call); });
    fake::SetFile(kTable, kOrdinary);
    fake::SetFile(kFleetTable, kFleetLines);
    fake::SetFile(kSettings, std::string(kFleetSettings) + "[Jobs]\nMetrics=metrics\n");
    fake::SetFile("C:\\Vesk\\VeskNT.state", stateFile);
    // Ten seconds without a full minute, so no line comes due and no new decision is made. What
    // the status reads afterwards has been through one reading and one writing of the state file.
    RunUntil("2026-12-22 10:07:50");

    ProgramFiles files;
    ASSERT_TRUE(ResolveProgramFiles(&files));
    Status status;
    GatherStatus(files, &status);
    ASSERT_EQ(status.stateRead, StateRead::Taken);
    EXPECT_TRUE(status.fleetOn);
    ASSERT_EQ(status.fleet.size(), 2u);
    const std::string why = "the store cannot be reached (http://10.0.0.1:2379: A connection with the server could "
                            "not be established (12029); http://10.0.0.2:2379: A connection with the server could "
                            "not be established (12029))";
    struct Expected {
        uint32_t line;
        FleetDecision decision;
        const char* minute;
        const char* host;
        std::string why;
        bool started;
    };
    const Expected expected[] = {
        {1, FleetDecision::NotRun, "2026-12-22T10:07:00+00:00", "", why, false},
        {2, FleetDecision::RanHere, "2026-12-22T10:06:00+00:00", "", "", true},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const StatusEntry& entry = status.fleet[i];
        const Expected& e = expected[i];
        EXPECT_TRUE(entry.fleet);
        EXPECT_EQ(entry.number, e.line);
        EXPECT_EQ(entry.state.fleetDecision, e.decision) << e.line;
        char minute[kIsoTimeSize];
        FormatIsoTime(entry.state.fleetMinute, minute);
        // Turned into a std::string so that the texts are compared; two char pointers would
        // compare by address.
        EXPECT_EQ(std::string(minute), e.minute) << e.line;
        EXPECT_EQ(entry.state.fleetHost, e.host) << e.line;
        EXPECT_EQ(entry.state.fleetWhy, e.why) << e.line;
        EXPECT_EQ(entry.state.lastStart.set, e.started) << e.line;
        EXPECT_TRUE(entry.due) << e.line;
    }
    // Held by another host at 10:06, before the store went down at 10:07:
    // the decision of its last due minute replaced that one.
    Json json = Json::parse(StatusJson(status));
    ASSERT_EQ(json["fleet_lines"].size(), 2u);
    EXPECT_EQ(json["fleet_lines"][0]["run"], "F1");
    EXPECT_EQ(json["fleet_lines"][0]["fleet"]["decision"], "not_run");
    EXPECT_EQ(json["fleet_lines"][0]["fleet"]["why"], why);
    EXPECT_EQ(json["fleet_lines"][1]["fleet"]["decision"], "ran_here");
    EXPECT_EQ(json["fleet_lines"][1]["last_outcome"], "exited");
    EXPECT_EQ(json["lines"].size(), 1u);  // the table's alone

    // Every fleet line's series, one decision of three set.
    const std::string metrics = fake::FileContent("C:\\Vesk\\metrics\\VeskNT.prom");
    // Each sample ends with the line break, so the value is matched whole and "1" does not pass
    // for "10". Decisions that do not apply are written as 0, not left out. 1797933960 is
    // 1797933600 + 360, the 10:06 at which report.cmd was last due.
    for (const char* sample : {
             "vesknt_fleet_table_entries 2\n",
             "vesknt_fleet_entry_last_decision{line=\"F1\",command=\"nightly.cmd\",decision=\"not_run\"} 1\n",
             "vesknt_fleet_entry_last_decision{line=\"F1\",command=\"nightly.cmd\",decision=\"ran_elsewhere\"} 0\n",
             "vesknt_fleet_entry_last_decision{line=\"F2\",command=\"report.cmd\",decision=\"ran_here\"} 1\n",
             "vesknt_fleet_entry_last_due_time_seconds{line=\"F2\",command=\"report.cmd\"} 1797933960\n",
             "vesknt_entry_runs_total{line=\"F1\",command=\"nightly.cmd\"} 0\n",
         }) {
        EXPECT_NE(metrics.find(sample), std::string::npos) << sample << metrics;
    }
}

// The host that held a line, as the status shows it; and a state file of a
// run before fleet lines were kept reads as before, while one whose fleet
// part is not what this program writes is not taken.
TEST_F(FleetTableTest, ALineHeldElsewhereNamesTheHostAndStateFilesWithoutFleetLinesStillRead)
{
    store_.keys[KeyOf("* * * * nightly.cmd", 6)] = "host-b";
    RunUntil("2026-12-22 10:06:30");
    ProgramFiles files;
    ASSERT_TRUE(ResolveProgramFiles(&files));
    Status status;
    GatherStatus(files, &status);
    ASSERT_EQ(status.fleet.size(), 2u);
    EXPECT_EQ(status.fleet[0].state.fleetDecision, FleetDecision::RanElsewhere);
    EXPECT_EQ(status.fleet[0].state.fleetHost, "host-b");
    // A line run elsewhere has a decision but no start of its own on this host.
    EXPECT_FALSE(status.fleet[0].state.lastStart.set);
    ::testing::internal::CaptureStdout();
    RunStatus(&files, false);
    std::string shown = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find("\nfleet line 1: * * * * \"nightly.cmd\"\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("    fleet's last decision: ran on host \"host-b\", for its due minute "
                         "2026-12-22T10:06:00+00:00\n"),
              std::string::npos)
        << shown;

    // The beginning shared by all cases, left open so that each `rest` can add its fleet part and
    // close the object. It holds one table line, which accounts for one state in every file that
    // is taken.
    const std::string head = R"({"file": "VeskNT state", "version": 1, "scheduler": {"started": null}, )"
                             R"("startup": [], "lines": [{"text": "* * * * ok", "occurrence": 0, "state": {}}])";
    struct Case {
        const char* name;
        std::string rest;
        StateFileRead read;
        size_t states;
    };
    // A file that is taken yields the table's line and the fleet line together, so 2. A refused
    // one yields 0: one bad fleet part discards the sound table line as well. A fleet line may
    // lack "fleet" altogether, but once it is there it needs a known decision.
    const Case cases[] = {
        {"none kept yet", "}", StateFileRead::Taken, 1},
        {"a line with no decision yet", R"(, "fleet_lines": [{"text": "* * * * f", "state": {}}]})",
         StateFileRead::Taken, 2},
        {"a line held elsewhere",
         R"(, "fleet_lines": [{"text": "* * * * f", "state": {}, "fleet": {"decision": "ran_elsewhere", )"
         R"("minute": "2026-12-22T10:06:00+00:00", "host": "b"}}]})",
         StateFileRead::Taken, 2},
        {"a decision of no known word",
         R"(, "fleet_lines": [{"text": "* * * * f", "state": {}, "fleet": {"decision": "won"}}]})",
         StateFileRead::Invalid, 0},
        {"a fleet part without its decision", R"(, "fleet_lines": [{"text": "* * * * f", "state": {}, "fleet": {}}]})",
         StateFileRead::Invalid, 0},
        {"fleet lines that are no list", R"(, "fleet_lines": {}})", StateFileRead::Invalid, 0},
        {"a fleet line without its text", R"(, "fleet_lines": [{"state": {}}]})", StateFileRead::Invalid, 0},
    };
    for (const Case& c : cases) {
        // Declared anew for each case, so that the states counted cannot be left over from the
        // case before.
        SchedulerRecord record;
        StoredStates states;
        long long version = 0;
        EXPECT_EQ(DecodeStateFile(head + c.rest, &record, &states, &version), c.read) << c.name;
        EXPECT_EQ(states.size(), c.states) << c.name;
    }
}

TEST_F(FleetTableTest, TheCheckShowsTheSectionTheStoresVersionAndTheFleetLinesNextTimes)
{
    ::testing::internal::CaptureStdout();
    ProgramFiles files;
    ASSERT_TRUE(ResolveProgramFiles(&files));
    // No run is needed: the check resolves the files, reads the settings and asks the store for
    // its version by itself.
    RunTableCheck(&files, nullptr);
    std::string report = ::testing::internal::GetCapturedStdout();
    // Neither the prefix nor the 2000 ms is in the settings, so the report shows the defaults in
    // force. The version is the one the store gives to the status call.
    EXPECT_NE(report.find("\nFleet settings in force, from section Fleet of C:\\Vesk\\VeskNT.ini:\n"
                          "    Endpoints: the store's members http://10.0.0.1:2379, http://10.0.0.2:2379\n"
                          "    Prefix: keys under \"vesk/\"\n"
                          "    Host: this host claims as \"host-a\"\n"
                          "    TimeoutMs: 2000 ms for each call of the store\n"
                          "    The store answers: etcd version 3.5.16\n"),
              std::string::npos)
        << report;
    // The position is kept so that the searches below begin at the fleet's part, and a match in an
    // earlier part of the report does not count.
    size_t fleet = report.find("\nFleet table C:\\Vesk\\VeskNT.fleet.tab, each line run on one host of the fleet:\n");
    ASSERT_NE(fleet, std::string::npos) << report;
    EXPECT_NE(report.find("report.cmd", fleet), std::string::npos);
    // Seen from 10:05:30, the next two even minutes are 10:06 and 10:08.
    EXPECT_NE(report.find("next due: 2026-12-22 10:06 Tue (UTC+00:00), 2026-12-22 10:08", fleet), std::string::npos)
        << report.substr(fleet);

    store_.down = [] { return true; };
    ::testing::internal::CaptureStdout();
    // A store that does not answer is a warning, and yet the check returns 1, so a script calling
    // it can tell. The settings themselves are still valid.
    EXPECT_EQ(RunTableCheck(&files, nullptr), 1);
    report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("    warning: the store does not answer: the store cannot be reached (http://10.0.0.1:2379: "
                          "A connection with the server could not be established (12029); http://10.0.0.2:2379: A "
                          "connection with the server could not be established (12029)); while it does not, no "
                          "fleet line runs\n"),
              std::string::npos)
        << report;
}

}  // namespace

// The calls of etcd's JSON gateway (etcd 3.4: /v3/lease/grant, /v3/kv/txn,
// /v3/maintenance/status, /v3/auth/authenticate). Its JSON is made and read
// with nlohmann's library here alone, so that its templates are compiled in
// this file and no other; keys and values travel base64, and 64-bit numbers
// as strings, as the gateway's protobuf mapping has them.
#include "scheduler/fleet_store.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/http.h"
#include "scheduler/base64.h"
#include "scheduler/log_messages.h"

namespace {

using Json = nlohmann::json;

constexpr char kLeaseGrantPath[] = "/v3/lease/grant";
constexpr char kTransactionPath[] = "/v3/kv/txn";
constexpr char kStatusPath[] = "/v3/maintenance/status";
constexpr char kAuthenticatePath[] = "/v3/auth/authenticate";
// etcd's own messages that the client acts on.
constexpr char kAuthenticationOff[] = "authentication is not enabled";
constexpr char kUserNameEmpty[] = "user name is empty";
constexpr char kLeaseNotFound[] = "requested lease not found";

// One answer of a member, and which member gave it.
struct StoreAnswer {
    int status;
    std::string body;
    size_t endpoint;
};

void Fail(StoreFailure* failure, StoreProblem problem, uint32_t code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void Fail(StoreFailure* failure, StoreProblem problem, uint32_t code, const char* format, ...)
{
    failure->problem = problem;
    failure->code = code;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(failure->text, sizeof failure->text, format, arguments);
    va_end(arguments);
}

// JSON text that never throws: a string that is not UTF-8 has its bad bytes
// replaced, as JSON cannot carry them.
std::string Dump(const Json& json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool ParseObject(const std::string& body, Json* json)
{
    *json = Json::parse(body, nullptr, false);
    return !json->is_discarded() && json->is_object();
}

const Json* Member(const Json& object, const char* name)
{
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(name);
    return found != object.end() ? &*found : nullptr;
}

bool ReadString(const Json& object, const char* name, std::string* value)
{
    const Json* member = Member(object, name);
    if (member == nullptr || !member->is_string()) {
        return false;
    }
    *value = member->get_ref<const std::string&>();
    return true;
}

// A 64-bit number, which the gateway writes as a string; a plain number is
// taken too.
bool ReadInt64(const Json& object, const char* name, int64_t* value)
{
    const Json* member = Member(object, name);
    if (member == nullptr) {
        return false;
    }
    if (member->is_number_integer()) {
        *value = member->get<int64_t>();
        return true;
    }
    if (!member->is_string()) {
        return false;
    }
    const std::string& text = member->get_ref<const std::string&>();
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long number = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *value = number;
    return true;
}

// What an error answer says: etcd's message, or the body's first line; cut
// and with its control characters made blanks, so that no store can write a
// line of the log of its own.
std::string MessageOf(const StoreAnswer& answer)
{
    Json json;
    std::string message;
    if (!ParseObject(answer.body, &json) ||
        (!ReadString(json, "message", &message) && !ReadString(json, "error", &message))) {
        message = answer.body.substr(0, answer.body.find_first_of("\r\n"));
    }
    if (message.size() > kStoreMessageLength) {
        message.resize(kStoreMessageLength);
    }
    for (char& c : message) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return message;
}

bool MessageSays(const StoreAnswer& answer, const char* words)
{
    return MessageOf(answer).find(words) != std::string::npos;
}

const char* EndpointOf(const FleetStore& store, const StoreAnswer& answer)
{
    return store.settings.endpoints[answer.endpoint].c_str();
}

// POSTs `body` to `path` of the members in turn until one answers, by
// `deadline` on the elapsed clock. Each member gets an equal share of the
// time left, so that one that is down, whose connection waits its whole
// share, leaves time for the others.
bool Post(FleetStore* store, const char* path, const std::string& body, int64_t deadline, StoreAnswer* answer,
          StoreFailure* failure)
{
    const std::vector<std::string>& endpoints = store->settings.endpoints;
    if (endpoints.empty()) {
        Fail(failure, StoreProblem::Unreachable, 0, kStoreNoMembers);
        return false;
    }
    HttpHeader headers[2] = {{"Content-Type", "application/json"}, {"Authorization", store->token.c_str()}};
    HttpTls tls;
    tls.authorityFile = store->settings.authorityFile.c_str();
    tls.certificateFile = store->settings.certificateFile.c_str();
    tls.keyFile = store->settings.keyFile.c_str();
    tls.certificateThumbprint = store->settings.certificateThumbprint.c_str();

    std::string reasons;
    uint32_t lastCode = 0;
    size_t count = endpoints.size();
    for (size_t tried = 0; tried < count; ++tried) {
        int64_t left = deadline - PlatformElapsedMilliseconds();
        if (left <= 0) {
            break;
        }
        size_t index = (store->firstEndpoint + tried) % count;
        std::string url = endpoints[index];
        while (!url.empty() && url.back() == '/') {
            url.pop_back();
        }
        url += path;
        HttpRequest request{url.c_str(),
                            body.c_str(),
                            body.size(),
                            headers,
                            store->token.empty() ? size_t{1} : size_t{2},
                            static_cast<uint32_t>(left / static_cast<int64_t>(count - tried)),
                            &tls};
        if (request.timeoutMs == 0) {
            request.timeoutMs = 1;
        }
        HttpAnswer http;
        if (PlatformHttpPost(request, &http)) {
            store->firstEndpoint = index;
            answer->status = http.status;
            answer->body = std::move(http.body);
            answer->endpoint = index;
            return true;
        }
        lastCode = http.error;
        char reason[kStoreFailureTextSize];
        std::snprintf(reason, sizeof reason, kStoreMemberFailed, endpoints[index].c_str(), http.errorText);
        if (!reasons.empty()) {
            reasons += kStoreMemberSeparator;
        }
        reasons += reason;
    }
    if (reasons.empty()) {
        char reason[kStoreFailureTextSize];
        std::snprintf(reason, sizeof reason, kStoreNoTimeLeft, store->settings.timeoutMs);
        reasons = reason;
    }
    Fail(failure, StoreProblem::Unreachable, lastCode, kStoreUnreachable, reasons.c_str());
    return false;
}

// The token of etcd's authentication. A store whose authentication is off
// needs none, and is asked again only once it refuses a call for want of one.
bool Authenticate(FleetStore* store, int64_t deadline, StoreFailure* failure)
{
    store->token.clear();
    Json request = Json::object();
    request["name"] = store->settings.user;
    request["password"] = store->settings.password;
    StoreAnswer answer;
    if (!Post(store, kAuthenticatePath, Dump(request), deadline, &answer, failure)) {
        return false;
    }
    if (answer.status != 200) {
        if (MessageSays(answer, kAuthenticationOff)) {
            store->authenticationOff = true;
            return true;
        }
        bool refused = answer.status == 400 || answer.status == 401 || answer.status == 403;
        Fail(failure, refused ? StoreProblem::Refused : StoreProblem::Failed, static_cast<uint32_t>(answer.status),
             kStoreUserRefused, EndpointOf(*store, answer), store->settings.user.c_str(), MessageOf(answer).c_str());
        return false;
    }
    Json json;
    std::string token;
    if (!ParseObject(answer.body, &json) || !ReadString(json, "token", &token) || token.empty()) {
        Fail(failure, StoreProblem::Failed, 200, kStoreAnswerUnreadable, EndpointOf(*store, answer), kStoreNoToken);
        return false;
    }
    store->token = token;
    store->authenticationOff = false;
    return true;
}

bool WantsToken(const FleetStore& store)
{
    return !store.settings.user.empty() && store.token.empty() && !store.authenticationOff;
}

// A call of the gateway with the token where the settings name a user, and
// once more with a new one when the store no longer takes it; an answer
// that is an error is a failure, with etcd's message.
bool Call(FleetStore* store, const char* path, const Json& request, int64_t deadline, Json* json, StoreFailure* failure)
{
    if (WantsToken(*store) && !Authenticate(store, deadline, failure)) {
        return false;
    }
    std::string body = Dump(request);
    StoreAnswer answer;
    if (!Post(store, path, body, deadline, &answer, failure)) {
        return false;
    }
    bool tokenRefused = answer.status == 401 || (answer.status == 400 && MessageSays(answer, kUserNameEmpty));
    if (!store->settings.user.empty() && tokenRefused) {
        if (!Authenticate(store, deadline, failure) || !Post(store, path, body, deadline, &answer, failure)) {
            return false;
        }
    }
    if (answer.status != 200) {
        StoreProblem problem = StoreProblem::Failed;
        if (answer.status == 401 || answer.status == 403 ||
            (answer.status == 400 && MessageSays(answer, kUserNameEmpty))) {
            problem = StoreProblem::Refused;
        } else if (answer.status == 404 && MessageSays(answer, kLeaseNotFound)) {
            problem = StoreProblem::NoLease;
        }
        Fail(failure, problem, static_cast<uint32_t>(answer.status), kStoreAnswered, EndpointOf(*store, answer),
             answer.status, MessageOf(answer).c_str());
        return false;
    }
    if (!ParseObject(answer.body, json)) {
        Fail(failure, StoreProblem::Failed, 200, kStoreAnswerUnreadable, EndpointOf(*store, answer), kStoreNotJson);
        return false;
    }
    return true;
}

// The member that answered the last call, for the text of an answer that
// cannot be read.
const char* AnsweringEndpoint(const FleetStore& store)
{
    return store.settings.endpoints[store.firstEndpoint].c_str();
}

void Unreadable(const FleetStore& store, StoreFailure* failure, const char* what)
{
    Fail(failure, StoreProblem::Failed, 200, kStoreAnswerUnreadable, AnsweringEndpoint(store), what);
}

// Runs a call's body, whose library may throw for want of memory, with a
// failure in its place.
template <typename Body>
bool Guarded(StoreFailure* failure, Body body)
{
    *failure = StoreFailure{};
    try {
        return body();
    } catch (const std::exception& exception) {
        Fail(failure, StoreProblem::Failed, 0, kStoreCallFailed, exception.what());
        return false;
    }
}

int64_t DeadlineOf(const FleetStore& store)
{
    return PlatformElapsedMilliseconds() + store.settings.timeoutMs;
}

}  // namespace

void OpenFleetStore(const FleetStoreSettings& settings, FleetStore* store)
{
    store->settings = settings;
    store->firstEndpoint = 0;
    store->token.clear();
    store->authenticationOff = false;
}

bool GrantFleetLease(FleetStore* store, int64_t ttlSeconds, int64_t* lease, int64_t* grantedSeconds,
                     StoreFailure* failure)
{
    return Guarded(failure, [&] {
        Json request = Json::object();
        request["TTL"] = ttlSeconds;
        Json json;
        if (!Call(store, kLeaseGrantPath, request, DeadlineOf(*store), &json, failure)) {
            return false;
        }
        std::string error;
        if (ReadString(json, "error", &error) && !error.empty()) {
            Fail(failure, StoreProblem::Failed, 200, kStoreAnswered, AnsweringEndpoint(*store), 200, error.c_str());
            return false;
        }
        int64_t id = 0;
        if (!ReadInt64(json, "ID", &id) || id == 0) {
            Unreadable(*store, failure, kStoreNoLeaseId);
            return false;
        }
        int64_t granted = ttlSeconds;
        ReadInt64(json, "TTL", &granted);
        *lease = id;
        *grantedSeconds = granted;
        return true;
    });
}

bool ClaimFleetKey(FleetStore* store, const std::string& key, const std::string& host, int64_t lease, FleetClaim* claim,
                   StoreFailure* failure)
{
    return Guarded(failure, [&] {
        std::string encodedKey = EncodeBase64(key);
        // If the key has never been created (its create revision is 0), put
        // the host under the lease; else read the key.
        Json compare = Json::object();
        compare["key"] = encodedKey;
        compare["result"] = "EQUAL";
        compare["target"] = "CREATE";
        compare["create_revision"] = "0";
        Json put = Json::object();
        put["key"] = encodedKey;
        put["value"] = EncodeBase64(host);
        put["lease"] = std::to_string(lease);
        Json range = Json::object();
        range["key"] = encodedKey;
        Json request = Json::object();
        request["compare"] = Json::array({compare});
        request["success"] = Json::array({Json{{"request_put", put}}});
        request["failure"] = Json::array({Json{{"request_range", range}}});

        Json json;
        if (!Call(store, kTransactionPath, request, DeadlineOf(*store), &json, failure)) {
            return false;
        }
        const Json* succeeded = Member(json, "succeeded");
        if (succeeded != nullptr && succeeded->is_boolean() && succeeded->get<bool>()) {
            claim->won = true;
            claim->holder = host;
            return true;
        }
        // The gateway leaves out a false "succeeded"; the range of the
        // failure's branch then names the holder.
        const Json* responses = Member(json, "responses");
        const Json* first =
            responses != nullptr && responses->is_array() && !responses->empty() ? &(*responses)[0] : nullptr;
        const Json* ranged = first != nullptr ? Member(*first, "response_range") : nullptr;
        const Json* kvs = ranged != nullptr ? Member(*ranged, "kvs") : nullptr;
        std::string value;
        if (kvs == nullptr || !kvs->is_array() || kvs->empty() || !ReadString((*kvs)[0], "value", &value)) {
            Unreadable(*store, failure, kStoreNoHolder);
            return false;
        }
        std::string holder;
        if (!DecodeBase64(value, &holder)) {
            Unreadable(*store, failure, kStoreHolderNotBase64);
            return false;
        }
        claim->won = false;
        claim->holder = holder;
        return true;
    });
}

bool ReadFleetStoreVersion(FleetStore* store, std::string* version, StoreFailure* failure)
{
    return Guarded(failure, [&] {
        Json json;
        if (!Call(store, kStatusPath, Json::object(), DeadlineOf(*store), &json, failure)) {
            return false;
        }
        if (!ReadString(json, "version", version) || version->empty()) {
            Unreadable(*store, failure, kStoreNoVersion);
            return false;
        }
        return true;
    });
}

// HTTP requests recorded and answered by the test's script, on the virtual
// clock: a request takes the time that the script gives it, up to its limit.
// Runs on the test's thread alone.
#include <cstdio>

#include "platform/fake/fake_http.h"
#include "platform/fake/internal.h"

namespace {

// Holds the recorded calls, the script and the way certificates are given in one state, apart from
// FakeState. PlatformHttpPost copies the request into an HttpCall, records it, asks the script for
// a reply and lets virtual time pass before it reports the outcome, so events due in that time run
// inside the call. Without a script the reply is that of an unreachable member.
struct HttpState {
    std::vector<fake::HttpCall> calls;
    std::function<fake::HttpReply(const fake::HttpCall&)> script;
    bool tlsByFiles = true;
};

HttpState& Http()
{
    static HttpState state;
    return state;
}

}  // namespace

namespace fake {

void ResetHttp()
{
    Http() = HttpState{};
}

void SetHttpScript(std::function<HttpReply(const HttpCall& call)> script)
{
    Http().script = std::move(script);
}

const std::vector<HttpCall>& HttpCalls()
{
    return Http().calls;
}

void SetHttpTlsByFiles(bool byFiles)
{
    Http().tlsByFiles = byFiles;
}

}  // namespace fake

bool PlatformHttpTlsByFiles()
{
    return Http().tlsByFiles;
}

using namespace fake;

bool PlatformHttpPost(const HttpRequest& request, HttpAnswer* answer)
{
    HttpCall call;
    call.url = request.url;
    for (size_t i = 0; i < request.headerCount; ++i) {
        call.headers.emplace_back(request.headers[i].name, request.headers[i].value);
    }
    call.body.assign(request.body, request.bodyLength);
    call.timeoutMs = request.timeoutMs;
    if (request.tls != nullptr) {
        call.authorityFile = request.tls->authorityFile;
        call.certificateFile = request.tls->certificateFile;
        call.keyFile = request.tls->keyFile;
        call.certificateThumbprint = request.tls->certificateThumbprint;
    }
    call.elapsed = Elapsed();
    // Recorded before the script runs, so the script finds the request as the last of HttpCalls.
    // It is given the local copy, which stays valid if the list grows.
    Http().calls.push_back(call);

    HttpReply reply;
    reply.unreachable = true;
    if (Http().script) {
        reply = Http().script(call);
    }
    // Cleared here so that nothing of an earlier answer is left when the request fails.
    answer->status = 0;
    answer->body.clear();
    answer->error = 0;
    answer->errorText[0] = '\0';
    // Tested before unreachable, and a tie counts as too late: with a limit of 5000, a reply that
    // takes 5000 times out after 5000 ms, while one of 4999 does not.
    if (reply.takesMs >= static_cast<int64_t>(request.timeoutMs)) {
        Pass(request.timeoutMs);
        answer->failure = HttpFailure::TimedOut;
        answer->error = kFakeHttpTimeout;
        std::snprintf(answer->errorText, sizeof answer->errorText, "The operation timed out (%u)", kFakeHttpTimeout);
        return false;
    }
    Pass(reply.takesMs);
    if (reply.unreachable) {
        answer->failure = HttpFailure::Failed;
        answer->error = kFakeHttpCannotConnect;
        std::snprintf(answer->errorText, sizeof answer->errorText,
                      "A connection with the server could not be established (%u)", kFakeHttpCannotConnect);
        return false;
    }
    answer->failure = HttpFailure::None;
    answer->status = reply.status;
    answer->body = reply.body;
    return true;
}

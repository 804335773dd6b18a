// The fake platform's HTTP requests, for tests of the fleet's store: each
// request recorded, each answer given by the test's script, on the virtual
// clock. Apart from the rest of the fake, so that fake::Reset leaves it:
// a test calls ResetHttp itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http.h"

namespace fake {

struct HttpCall {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    uint32_t timeoutMs;
    std::string authorityFile, certificateFile, keyFile, certificateThumbprint;
    int64_t elapsed;  // when it was made
};

// What the script makes of a request: an answer after `takesMs`, or none
// (the member is down: no connection). An answer that takes longer than the
// request's time limit fails as timed out once that time has passed.
struct HttpReply {
    int status = 200;
    std::string body;
    int64_t takesMs = 0;
    bool unreachable = false;
};

// No requests made, and every one answered as unreachable.
void ResetHttp();
void SetHttpScript(std::function<HttpReply(const HttpCall& call)> script);
const std::vector<HttpCall>& HttpCalls();
// Whether certificates are taken as files, as natively (true after ResetHttp), or by thumbprint, as on Windows.
void SetHttpTlsByFiles(bool byFiles);

// The codes of the fake's failures, as WinHTTP gives them.
inline constexpr uint32_t kFakeHttpTimeout = 12002;        // ERROR_WINHTTP_TIMEOUT
inline constexpr uint32_t kFakeHttpCannotConnect = 12029;  // ERROR_WINHTTP_CANNOT_CONNECT

}  // namespace fake

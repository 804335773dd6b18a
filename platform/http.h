// One HTTP(S) request, for the fleet's store: a body POSTed to a URL with a
// few headers, within a time limit for the whole request, and the answer's
// status and body. Natively through libcurl, on Windows through WinHTTP;
// each is loaded at the first request, so that a scheduler that never talks
// to a store maps neither.
//
// A failure is a result, never an exception: the system's code and a text
// for the log. Requests may come from any thread; they are made one at a
// time, and the connections of one are kept for the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An answer's body is kept up to this size; a larger one is a failure.
inline constexpr size_t kMaxHttpAnswerBytes = 1024 * 1024;
inline constexpr size_t kHttpErrorTextSize = 512;

struct HttpHeader {
    const char* name;
    const char* value;
};

// How an https server is trusted and what this side shows it. By default the
// server's certificate must lead to an authority that the system trusts, and
// no client certificate is shown. Each member is "" where it is not used.
struct HttpTls {
    const char* authorityFile = "";    // natively: the authorities trusted instead of the system's (PEM)
    const char* certificateFile = "";  // natively: the client certificate (PEM) ...
    const char* keyFile = "";          // ... and its private key (PEM, not encrypted)
    // On Windows: the client certificate by the SHA-1 thumbprint of a
    // certificate of the local machine's "My" store, 40 hexadecimal digits
    // (blanks between them are passed over, as the system's dialogs show them).
    const char* certificateThumbprint = "";
};

struct HttpRequest {
    const char* url;  // http://host[:port]/path or https://...; nothing else is requested
    const char* body;
    size_t bodyLength;
    const HttpHeader* headers;
    size_t headerCount;
    uint32_t timeoutMs;  // for everything, from the name's lookup to the answer's last byte
    const HttpTls* tls;  // nullptr for the defaults
};

enum class HttpFailure {
    None,      // an answer came, whatever its status
    TimedOut,  // no whole answer within the time limit
    Failed,    // no answer: the library, the URL, the connection, TLS or the transfer failed
};

struct HttpAnswer {
    HttpFailure failure;
    int status;                          // with HttpFailure::None: the HTTP status
    std::string body;                    // with HttpFailure::None: the answer's body
    uint32_t error;                      // otherwise: libcurl's code natively, WinHTTP's or the system's on Windows
    char errorText[kHttpErrorTextSize];  // ... and what it says, with the code
};

// Whether the system's library takes the authorities and the client's
// certificate as files (natively), or from the machine's stores, the client
// certificate by its thumbprint (on Windows).
bool PlatformHttpTlsByFiles();

// POSTs the request and waits for the answer, at most `timeoutMs`.
// Redirections are not followed and no proxy is used: the URL names the
// server that answers. True when an answer came.
bool PlatformHttpPost(const HttpRequest& request, HttpAnswer* answer);

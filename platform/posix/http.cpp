// One HTTP(S) request natively, through libcurl. The library is loaded at the
// first request (dlopen of libcurl.so.4 and the few functions used, declared
// by curl's own header), so that a scheduler that never talks to a store maps
// none of it and its TLS libraries. Runs no thread of its own: a request runs
// on the thread that makes it, and one easy handle serves every request in
// turn under a lock, keeping its connections for the next.
#include "platform/http.h"

// The functions themselves, not the macros that check their arguments' types.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/internal.h"

namespace {

constexpr char kCurlLibrary[] = "libcurl.so.4";

// The functions of libcurl that a request calls.
struct Curl {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_reset) easyReset;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
};

// Held while a request runs, so that requests take turns at the one handle.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
Curl gCurl;
CURL* gEasy = nullptr;  // made once the library is loaded and initialised

void SetFailure(HttpAnswer* answer, HttpFailure failure, uint32_t code, const char* text)
{
    answer->failure = failure;
    answer->error = code;
    std::snprintf(answer->errorText, sizeof answer->errorText, "%s", text);
}

template <typename Function>
bool Find(void* library, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(dlsym(library, name));
    return *function != nullptr;
}

// Loads the library and makes the handle, once; on failure says why, and the
// next request tries again (the library may be installed meanwhile).
bool LoadCurl(HttpAnswer* answer)
{
    if (gEasy != nullptr) {
        return true;
    }
    void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        char text[kHttpErrorTextSize];
        std::snprintf(text, sizeof text, "%s cannot be loaded: %s", kCurlLibrary, dlerror());
        SetFailure(answer, HttpFailure::Failed, 0, text);
        return false;
    }
    Curl curl;
    bool found = Find(library, "curl_global_init", &curl.globalInit) &&
                 Find(library, "curl_easy_init", &curl.easyInit) && Find(library, "curl_easy_reset", &curl.easyReset) &&
                 Find(library, "curl_easy_setopt", &curl.easySetopt) &&
                 Find(library, "curl_easy_perform", &curl.easyPerform) &&
                 Find(library, "curl_easy_getinfo", &curl.easyGetinfo) &&
                 Find(library, "curl_easy_strerror", &curl.easyStrerror) &&
                 Find(library, "curl_slist_append", &curl.slistAppend) &&
                 Find(library, "curl_slist_free_all", &curl.slistFreeAll);
    if (!found) {
        char text[kHttpErrorTextSize];
        std::snprintf(text, sizeof text, "%s lacks a function: %s", kCurlLibrary, dlerror());
        SetFailure(answer, HttpFailure::Failed, 0, text);
        dlclose(library);
        return false;
    }
    // The library stays loaded from here on: its handle keeps connections.
    CURLcode code = curl.globalInit(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        SetFailure(answer, HttpFailure::Failed, code, curl.easyStrerror(code));
        return false;
    }
    gCurl = curl;
    gEasy = gCurl.easyInit();
    if (gEasy == nullptr) {
        SetFailure(answer, HttpFailure::Failed, CURLE_OUT_OF_MEMORY, gCurl.easyStrerror(CURLE_OUT_OF_MEMORY));
        return false;
    }
    return true;
}

struct Received {
    std::string* body;
    bool tooLarge;
};

size_t Receive(char* bytes, size_t size, size_t count, void* context)
{
    Received* received = static_cast<Received*>(context);
    size_t length = size * count;
    if (received->body->size() + length > kMaxHttpAnswerBytes) {
        received->tooLarge = true;
        return 0;  // which ends the transfer with CURLE_WRITE_ERROR
    }
    try {
        received->body->append(bytes, length);
    } catch (...) {  // no exception may pass through the library's frames
        return 0;
    }
    return length;
}

bool StartsWithScheme(const char* url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// The options of one request on the reset handle; the code of the first one refused.
CURLcode SetOptions(const HttpRequest& request, curl_slist* headers, Received* received, char* errorBuffer)
{
    CURLcode code = CURLE_OK;
    auto set = [&code](CURLoption option, auto value) {
        if (code == CURLE_OK) {
            code = gCurl.easySetopt(gEasy, option, value);
        }
    };
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_URL, request.url);
    // Without signals: libcurl would otherwise time out a name's lookup with
    // SIGALRM, which is no thread's business but the one that asked for it.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, request.body);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    set(CURLOPT_WRITEFUNCTION, Receive);
    set(CURLOPT_WRITEDATA, static_cast<void*>(received));
    if (request.tls != nullptr) {
        if (request.tls->authorityFile[0] != '\0') {
            set(CURLOPT_CAINFO, request.tls->authorityFile);
        }
        if (request.tls->certificateFile[0] != '\0') {
            set(CURLOPT_SSLCERT, request.tls->certificateFile);
            set(CURLOPT_SSLCERTTYPE, "PEM");
        }
        if (request.tls->keyFile[0] != '\0') {
            set(CURLOPT_SSLKEY, request.tls->keyFile);
            set(CURLOPT_SSLKEYTYPE, "PEM");
        }
    }
    return code;
}

bool Perform(const HttpRequest& request, HttpAnswer* answer)
{
    if (!StartsWithScheme(request.url)) {
        SetFailure(answer, HttpFailure::Failed, CURLE_UNSUPPORTED_PROTOCOL, "the URL is neither http:// nor https://");
        return false;
    }
    if (request.timeoutMs == 0) {  // which libcurl would take for no limit at all
        SetFailure(answer, HttpFailure::TimedOut, CURLE_OPERATION_TIMEDOUT, "no time was left for the request");
        return false;
    }
    if (!LoadCurl(answer)) {
        return false;
    }
    gCurl.easyReset(gEasy);  // every option back to its default; the connections stay

    // No "Expect: 100-continue", which would wait for the server's go-ahead
    // before sending a larger body.
    curl_slist* headers = gCurl.slistAppend(nullptr, "Expect:");
    bool listed = headers != nullptr;
    std::string line;
    for (size_t i = 0; listed && i < request.headerCount; ++i) {
        line.assign(request.headers[i].name).append(": ").append(request.headers[i].value);
        curl_slist* longer = gCurl.slistAppend(headers, line.c_str());
        listed = longer != nullptr;
        headers = listed ? longer : headers;
    }
    char errorBuffer[CURL_ERROR_SIZE] = "";
    Received received{&answer->body, false};
    CURLcode code = listed ? SetOptions(request, headers, &received, errorBuffer) : CURLE_OUT_OF_MEMORY;
    if (code == CURLE_OK) {
        code = gCurl.easyPerform(gEasy);
    }
    long status = 0;
    if (code == CURLE_OK) {
        code = gCurl.easyGetinfo(gEasy, CURLINFO_RESPONSE_CODE, &status);
    }
    gCurl.slistFreeAll(headers);
    // The handle points at this call's buffers until the next reset; the
    // error buffer must not outlive it there.
    gCurl.easySetopt(gEasy, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    if (code == CURLE_OK) {
        answer->failure = HttpFailure::None;
        answer->status = static_cast<int>(status);
        return true;
    }
    answer->body.clear();
    char text[kHttpErrorTextSize];
    if (received.tooLarge) {
        std::snprintf(text, sizeof text, "the answer is longer than %zu bytes (curl %d)", kMaxHttpAnswerBytes,
                      static_cast<int>(code));
    } else {
        std::snprintf(text, sizeof text, "%s (curl %d)",
                      errorBuffer[0] != '\0' ? errorBuffer : gCurl.easyStrerror(code), static_cast<int>(code));
    }
    SetFailure(answer, code == CURLE_OPERATION_TIMEDOUT ? HttpFailure::TimedOut : HttpFailure::Failed,
               static_cast<uint32_t>(code), text);
    return false;
}

}  // namespace

bool PlatformHttpTlsByFiles()
{
    return true;
}

bool PlatformHttpPost(const HttpRequest& request, HttpAnswer* answer)
{
    answer->failure = HttpFailure::Failed;
    answer->status = 0;
    answer->body.clear();
    answer->error = 0;
    answer->errorText[0] = '\0';
    pthread_mutex_lock(&gLock);
    bool answered = Perform(request, answer);
    pthread_mutex_unlock(&gLock);
    return answered;
}

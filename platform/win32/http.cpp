// One HTTP(S) request on Windows, through WinHTTP, which is loaded from the
// system folder at the first request, so that the program imports no more
// than before and a scheduler that never talks to a store maps none of it;
// crypt32, which finds a client certificate, is loaded the same way, at the
// first request that names one.
//
// Threads: a request is made on the calling thread, which waits for each of
// its steps until the request's time is up. WinHTTP runs the steps on threads
// of its own and calls back on them; the callback only records the outcome
// and sets an event. At the end, or when the time is up, the calling thread
// closes the request and waits for WinHTTP's last callback of it before its
// record goes. Requests take turns under a lock; one session serves them all
// and keeps its connections for the next.
#include "platform/win32/internal.h"
// After windows.h:
#include <wincrypt.h>
#include <winhttp.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/http.h"

namespace {

// The functions of winhttp.dll that a request calls.
struct WinHttp {
    HMODULE module;
    decltype(&WinHttpOpen) open;
    decltype(&WinHttpCrackUrl) crackUrl;
    decltype(&WinHttpConnect) connect;
    decltype(&WinHttpOpenRequest) openRequest;
    decltype(&WinHttpSetOption) setOption;
    decltype(&WinHttpSetTimeouts) setTimeouts;
    decltype(&WinHttpSetStatusCallback) setStatusCallback;
    decltype(&WinHttpSendRequest) sendRequest;
    decltype(&WinHttpReceiveResponse) receiveResponse;
    decltype(&WinHttpQueryHeaders) queryHeaders;
    decltype(&WinHttpReadData) readData;
    decltype(&WinHttpCloseHandle) closeHandle;
};

// The functions of crypt32.dll that find a client certificate.
struct Crypt32 {
    decltype(&CertOpenStore) openStore;
    decltype(&CertFindCertificateInStore) findCertificate;
    decltype(&CertFreeCertificateContext) freeCertificate;
    decltype(&CertCloseStore) closeStore;
};

// Held while a request runs, so that requests take turns.
SRWLOCK gLock = SRWLOCK_INIT;
WinHttp gWinHttp;
HINTERNET gSession = nullptr;  // made once the library is loaded
bool gCrypt32Loaded = false;
Crypt32 gCrypt32;
// The client certificate of the last thumbprint asked for, kept for the next request.
char gThumbprint[64] = "";
PCCERT_CONTEXT gCertificate = nullptr;

// One request's record, shared by the calling thread and WinHTTP's: what the
// callbacks record of each step, and what WinHTTP reads and writes while a
// step is under way (the body, the headers, the buffer of a read). It goes
// when both have let go of it: the calling thread once it has closed the
// request's handle, WinHTTP at its last callback of the handle, which may
// come later than the request's time allows (Wine ends a read under way
// only when its own time limit is up, not when the handle is closed).
struct Exchange {
    LONG holders = 2;
    HANDLE stepDone = nullptr;  // set at the end of each step: sent, headers there, read
    bool failed = false;
    DWORD error = 0;
    DWORD secureFailure = 0;  // the flags of a certificate that was not accepted
    DWORD bytesRead = 0;
    std::string body;
    std::wstring headers;
    char buffer[8192];
};

void LetGo(Exchange* exchange)
{
    if (InterlockedDecrement(&exchange->holders) == 0) {
        if (exchange->stepDone != nullptr) {
            CloseHandle(exchange->stepDone);
        }
        delete exchange;
    }
}

void SetFailure(HttpAnswer* answer, HttpFailure failure, uint32_t code, const char* text)
{
    answer->failure = failure;
    answer->error = code;
    std::snprintf(answer->errorText, sizeof answer->errorText, "%s", text);
}

// The names of WinHTTP's codes that a store's requests meet, for a system
// whose WinHTTP has no texts for them (Wine's has none).
const char* NameOf(DWORD code)
{
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
        return "ERROR_WINHTTP_TIMEOUT";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "ERROR_WINHTTP_NAME_NOT_RESOLVED";
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return "ERROR_WINHTTP_CANNOT_CONNECT";
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return "ERROR_WINHTTP_CONNECTION_ERROR";
    case ERROR_WINHTTP_SECURE_FAILURE:
        return "ERROR_WINHTTP_SECURE_FAILURE";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        return "ERROR_WINHTTP_SECURE_CHANNEL_ERROR";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
        return "ERROR_WINHTTP_SECURE_INVALID_CA";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        return "ERROR_WINHTTP_SECURE_CERT_CN_INVALID";
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
        return "ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "ERROR_WINHTTP_INVALID_SERVER_RESPONSE";
    case ERROR_WINHTTP_INVALID_URL:
        return "ERROR_WINHTTP_INVALID_URL";
    default:
        return nullptr;
    }
}

// The text of `code`: WinHTTP's own codes have their texts in its module.
void FailWithCode(HttpAnswer* answer, HttpFailure failure, DWORD code, const char* what)
{
    char message[256] = "";
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       gWinHttp.module, code, 0, message, sizeof message, nullptr);
    while (length > 0 && (message[length - 1] == '\r' || message[length - 1] == '\n' || message[length - 1] == ' ')) {
        message[--length] = '\0';
    }
    char text[kHttpErrorTextSize];
    if (length > 0) {
        std::snprintf(text, sizeof text, "%s%s (%lu)", what, message, static_cast<unsigned long>(code));
    } else if (NameOf(code) != nullptr) {
        std::snprintf(text, sizeof text, "%sWinHTTP error %lu (%s)", what, static_cast<unsigned long>(code),
                      NameOf(code));
    } else if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
        std::snprintf(text, sizeof text, "%sWinHTTP error %lu", what, static_cast<unsigned long>(code));
    } else {
        std::snprintf(text, sizeof text, "%serror 0x%lx", what, static_cast<unsigned long>(code));
    }
    SetFailure(answer, failure, code, text);
}

// What a refused server certificate's flags say, for the log.
const char* DescribeSecureFailure(DWORD flags)
{
    if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) != 0) {
        return "the server's certificate comes from an authority this machine does not trust: ";
    }
    if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) != 0) {
        return "the server's certificate is made out to another name: ";
    }
    if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) != 0) {
        return "the server's certificate is not valid today: ";
    }
    if ((flags & (WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED | WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED)) != 0) {
        return "the server's certificate is revoked, or its revocation cannot be checked: ";
    }
    if (flags != 0) {
        return "the server's certificate is not accepted: ";
    }
    return "";
}

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length)
{
    Exchange* exchange = reinterpret_cast<Exchange*>(context);
    if (exchange == nullptr) {
        return;  // the connection's handle, which carries no record
    }
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        exchange->secureFailure = *static_cast<DWORD*>(information);
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        exchange->failed = true;
        exchange->error = static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError;
        SetEvent(exchange->stepDone);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        exchange->bytesRead = length;
        SetEvent(exchange->stepDone);
        break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        SetEvent(exchange->stepDone);
        break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        LetGo(exchange);
        break;
    default:
        break;
    }
}

template <typename Function>
bool Find(HMODULE module, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *function != nullptr;
}

// A system DLL by name, from the system folder alone. Windows 7 without the
// update that brought LOAD_LIBRARY_SEARCH_SYSTEM32 refuses the flag with
// ERROR_INVALID_PARAMETER; the DLL's full path in the system folder then
// does the same.
HMODULE LoadSystemLibrary(const char* name)
{
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) {
        return module;
    }
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + 1 + std::strlen(name) >= MAX_PATH) {
        return nullptr;
    }
    std::snprintf(path + length, MAX_PATH - length, "\\%s", name);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Loads WinHTTP and opens the session, once; on failure says why, and the
// next request tries again.
bool LoadWinHttp(HttpAnswer* answer)
{
    if (gSession != nullptr) {
        return true;
    }
    if (gWinHttp.module == nullptr) {
        HMODULE module = LoadSystemLibrary("winhttp.dll");
        if (module == nullptr) {
            DWORD code = GetLastError();  // of the load, before anything else
            char reason[256];
            PlatformDescribeError(code, reason, sizeof reason);
            char text[kHttpErrorTextSize];
            std::snprintf(text, sizeof text, "winhttp.dll cannot be loaded: %s", reason);
            SetFailure(answer, HttpFailure::Failed, code, text);
            return false;
        }
        WinHttp winHttp{};
        winHttp.module = module;
        bool found = Find(module, "WinHttpOpen", &winHttp.open) && Find(module, "WinHttpCrackUrl", &winHttp.crackUrl) &&
                     Find(module, "WinHttpConnect", &winHttp.connect) &&
                     Find(module, "WinHttpOpenRequest", &winHttp.openRequest) &&
                     Find(module, "WinHttpSetOption", &winHttp.setOption) &&
                     Find(module, "WinHttpSetTimeouts", &winHttp.setTimeouts) &&
                     Find(module, "WinHttpSetStatusCallback", &winHttp.setStatusCallback) &&
                     Find(module, "WinHttpSendRequest", &winHttp.sendRequest) &&
                     Find(module, "WinHttpReceiveResponse", &winHttp.receiveResponse) &&
                     Find(module, "WinHttpQueryHeaders", &winHttp.queryHeaders) &&
                     Find(module, "WinHttpReadData", &winHttp.readData) &&
                     Find(module, "WinHttpCloseHandle", &winHttp.closeHandle);
        if (!found) {
            DWORD code = GetLastError();
            FreeLibrary(module);
            SetFailure(answer, HttpFailure::Failed, code, "winhttp.dll lacks a function");
            return false;
        }
        gWinHttp = winHttp;
    }
    // No proxy: the URL names the store's member itself.
    HINTERNET session = gWinHttp.open(L"VeskNT", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (session == nullptr) {
        FailWithCode(answer, HttpFailure::Failed, GetLastError(), "");
        return false;
    }
    // TLS 1.2, and 1.3 where the system knows it; Windows 7 needs this for
    // 1.2 at all, and the update that lets WinHTTP use it (KB3140245). Where
    // the system refuses both, its defaults stay, and a server that wants 1.2
    // refuses the handshake with a secure-channel failure.
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!gWinHttp.setOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
        protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
        gWinHttp.setOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
    DWORD notices =
        WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_SECURE_FAILURE | WINHTTP_CALLBACK_FLAG_HANDLES;
    if (gWinHttp.setStatusCallback(session, StatusCallback, notices, 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
        DWORD code = GetLastError();
        gWinHttp.closeHandle(session);
        FailWithCode(answer, HttpFailure::Failed, code, "");
        return false;
    }
    gSession = session;
    return true;
}

bool LoadCrypt32()
{
    if (gCrypt32Loaded) {
        return true;
    }
    HMODULE module = LoadSystemLibrary("crypt32.dll");
    if (module == nullptr) {
        return false;
    }
    Crypt32 crypt32{};
    if (!Find(module, "CertOpenStore", &crypt32.openStore) ||
        !Find(module, "CertFindCertificateInStore", &crypt32.findCertificate) ||
        !Find(module, "CertFreeCertificateContext", &crypt32.freeCertificate) ||
        !Find(module, "CertCloseStore", &crypt32.closeStore)) {
        FreeLibrary(module);
        return false;
    }
    gCrypt32 = crypt32;
    gCrypt32Loaded = true;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The certificate of the local machine's "My" store with this SHA-1
// thumbprint; null with the reason when there is none.
PCCERT_CONTEXT FindClientCertificate(const char* thumbprint, HttpAnswer* answer)
{
    if (gCertificate != nullptr && std::strcmp(gThumbprint, thumbprint) == 0) {
        return gCertificate;
    }
    BYTE hash[20];
    size_t digits = 0;
    bool valid = std::strlen(thumbprint) < sizeof gThumbprint;
    for (const char* c = thumbprint; valid && *c != '\0'; ++c) {
        if (*c == ' ') {
            continue;
        }
        int digit = HexDigit(*c);
        valid = digit >= 0 && digits < 2 * sizeof hash;
        if (valid) {
            hash[digits / 2] = static_cast<BYTE>(digits % 2 == 0 ? digit << 4 : hash[digits / 2] | digit);
            ++digits;
        }
    }
    if (!valid || digits != 2 * sizeof hash) {
        SetFailure(answer, HttpFailure::Failed, ERROR_INVALID_PARAMETER,
                   "the client certificate's thumbprint is not 40 hexadecimal digits");
        return nullptr;
    }
    if (!LoadCrypt32()) {
        DWORD code = GetLastError();
        SetFailure(answer, HttpFailure::Failed, code, "crypt32.dll cannot be loaded");
        return nullptr;
    }
    HCERTSTORE store = gCrypt32.openStore(
        CERT_STORE_PROV_SYSTEM_A, 0, 0,
        CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG, "MY");
    if (store == nullptr) {
        FailWithCode(answer, HttpFailure::Failed, GetLastError(), "the local machine's certificate store: ");
        return nullptr;
    }
    CRYPT_HASH_BLOB blob{sizeof hash, hash};
    PCCERT_CONTEXT found = gCrypt32.findCertificate(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                    CERT_FIND_SHA1_HASH, &blob, nullptr);
    DWORD code = GetLastError();
    gCrypt32.closeStore(store, 0);  // the context found keeps what it needs
    if (found == nullptr) {
        FailWithCode(answer, HttpFailure::Failed, code,
                     "no certificate of that thumbprint in the local machine's store: ");
        return nullptr;
    }
    if (gCertificate != nullptr) {
        gCrypt32.freeCertificate(gCertificate);
    }
    gCertificate = found;
    std::snprintf(gThumbprint, sizeof gThumbprint, "%s", thumbprint);
    return gCertificate;
}

std::wstring Widen(const char* text, size_t length)
{
    std::wstring wide;
    if (length == 0) {
        return wide;
    }
    int needed = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    if (needed > 0) {
        wide.resize(static_cast<size_t>(needed));
        MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(), needed);
    }
    return wide;
}

int64_t Now()
{
    return static_cast<int64_t>(GetTickCount64());
}

DWORD Remaining(int64_t deadline)
{
    int64_t left = deadline - Now();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

// Waits for the step under way; false when the time is up first.
bool AwaitStep(Exchange* exchange, int64_t deadline)
{
    return WaitForSingleObject(exchange->stepDone, Remaining(deadline)) == WAIT_OBJECT_0;
}

// The parts of a request that WinHTTP takes: the server, its port, and the path.
struct Target {
    std::wstring host;
    INTERNET_PORT port;
    std::wstring path;
    bool secure;
};

bool CrackUrl(const char* url, Target* target, HttpAnswer* answer)
{
    std::wstring wide = Widen(url, std::strlen(url));
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (wide.empty() || !gWinHttp.crackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
        FailWithCode(answer, HttpFailure::Failed, wide.empty() ? ERROR_WINHTTP_INVALID_URL : GetLastError(),
                     "the URL cannot be read: ");
        return false;
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        SetFailure(answer, HttpFailure::Failed, ERROR_WINHTTP_UNRECOGNIZED_SCHEME,
                   "the URL is neither http:// nor https://");
        return false;
    }
    target->host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target->port = parts.nPort;
    target->path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target->path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target->path.empty()) {
        target->path = L"/";
    }
    target->secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return true;
}

// Sends the request and reads its answer, each step until `deadline`; false
// with the failure set when a step fails or the time is up.
bool SendAndRead(HINTERNET handle, Exchange* exchange, int64_t deadline, HttpAnswer* answer)
{
    if (!gWinHttp.sendRequest(handle,
                              exchange->headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : exchange->headers.c_str(),
                              exchange->headers.empty() ? 0 : static_cast<DWORD>(-1L), exchange->body.data(),
                              static_cast<DWORD>(exchange->body.size()), static_cast<DWORD>(exchange->body.size()),
                              reinterpret_cast<DWORD_PTR>(exchange))) {
        FailWithCode(answer, HttpFailure::Failed, GetLastError(), "");
        return false;
    }
    bool inTime = AwaitStep(exchange, deadline);
    if (inTime && !exchange->failed) {
        if (!gWinHttp.receiveResponse(handle, nullptr)) {
            FailWithCode(answer, HttpFailure::Failed, GetLastError(), "");
            return false;
        }
        inTime = AwaitStep(exchange, deadline);
    }
    DWORD status = 0;
    if (inTime && !exchange->failed) {
        DWORD size = sizeof status;
        if (!gWinHttp.queryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            FailWithCode(answer, HttpFailure::Failed, GetLastError(), "");
            return false;
        }
    }
    while (inTime && !exchange->failed) {
        exchange->bytesRead = 0;
        if (!gWinHttp.readData(handle, exchange->buffer, sizeof exchange->buffer, nullptr)) {
            FailWithCode(answer, HttpFailure::Failed, GetLastError(), "");
            return false;
        }
        inTime = AwaitStep(exchange, deadline);
        if (!inTime || exchange->failed || exchange->bytesRead == 0) {
            break;
        }
        if (answer->body.size() + exchange->bytesRead > kMaxHttpAnswerBytes) {
            char text[kHttpErrorTextSize];
            std::snprintf(text, sizeof text, "the answer is longer than %u bytes",
                          static_cast<unsigned>(kMaxHttpAnswerBytes));
            SetFailure(answer, HttpFailure::Failed, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, text);
            return false;
        }
        answer->body.append(exchange->buffer, exchange->bytesRead);
    }
    if (!inTime) {
        FailWithCode(answer, HttpFailure::TimedOut, ERROR_WINHTTP_TIMEOUT, "");
        return false;
    }
    if (exchange->failed) {
        FailWithCode(answer, exchange->error == ERROR_WINHTTP_TIMEOUT ? HttpFailure::TimedOut : HttpFailure::Failed,
                     exchange->error, DescribeSecureFailure(exchange->secureFailure));
        return false;
    }
    answer->failure = HttpFailure::None;
    answer->status = static_cast<int>(status);
    return true;
}

// The options of one request: its record as the callbacks' context, no
// redirection, the time limit for every phase, and for TLS the client
// certificate or none.
bool SetRequestOptions(HINTERNET handle, Exchange* exchange, uint32_t timeoutMs, bool secure,
                       PCCERT_CONTEXT certificate, bool* contextSet)
{
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(exchange);
    *contextSet = gWinHttp.setOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    if (!*contextSet) {
        return false;
    }
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    int timeout = static_cast<int>(timeoutMs > 0x7fffffffu ? 0x7fffffffu : timeoutMs);
    // The wait for the answer's headers has a limit of its own, 90 s unless
    // set, which the limits of the phases do not touch.
    DWORD responseTimeout = static_cast<DWORD>(timeout);
    if (!gWinHttp.setOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects) ||
        !gWinHttp.setTimeouts(handle, timeout, timeout, timeout, timeout) ||
        !gWinHttp.setOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                            sizeof responseTimeout)) {
        return false;
    }
    // The client certificate, or none: a server that asks for one then gets
    // none rather than failing the request with
    // ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED. A request without TLS takes
    // neither (ERROR_WINHTTP_INCORRECT_HANDLE_STATE).
    if (!secure) {
        return true;
    }
    return gWinHttp.setOption(handle, WINHTTP_OPTION_CLIENT_CERT_CONTEXT,
                              certificate != nullptr ? const_cast<CERT_CONTEXT*>(certificate)
                                                     : WINHTTP_NO_CLIENT_CERT_CONTEXT,
                              certificate != nullptr ? sizeof(CERT_CONTEXT) : 0);
}

bool Perform(const HttpRequest& request, HttpAnswer* answer)
{
    int64_t deadline = Now() + request.timeoutMs;
    if (request.timeoutMs == 0) {
        SetFailure(answer, HttpFailure::TimedOut, ERROR_WINHTTP_TIMEOUT, "no time was left for the request");
        return false;
    }
    if (!LoadWinHttp(answer)) {
        return false;
    }
    Target target;
    if (!CrackUrl(request.url, &target, answer)) {
        return false;
    }
    PCCERT_CONTEXT certificate = nullptr;
    if (request.tls != nullptr && request.tls->certificateThumbprint[0] != '\0') {
        certificate = FindClientCertificate(request.tls->certificateThumbprint, answer);
        if (certificate == nullptr) {
            return false;
        }
    }
    Exchange* exchange = new (std::nothrow) Exchange;
    if (exchange == nullptr) {
        SetFailure(answer, HttpFailure::Failed, ERROR_NOT_ENOUGH_MEMORY, "no memory for the request");
        return false;
    }
    exchange->body.assign(request.body, request.bodyLength);
    for (size_t i = 0; i < request.headerCount; ++i) {
        std::string line = std::string(request.headers[i].name) + ": " + request.headers[i].value + "\r\n";
        exchange->headers += Widen(line.c_str(), line.size());
    }
    // Each failure's code is read right after its call.
    DWORD code = 0;
    exchange->stepDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (exchange->stepDone == nullptr) {
        code = GetLastError();
    }
    HINTERNET connection = nullptr;
    if (code == 0) {
        connection = gWinHttp.connect(gSession, target.host.c_str(), target.port, 0);
        code = connection == nullptr ? GetLastError() : 0;
    }
    HINTERNET handle = nullptr;
    if (code == 0) {
        handle = gWinHttp.openRequest(connection, L"POST", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, target.secure ? WINHTTP_FLAG_SECURE : 0);
        code = handle == nullptr ? GetLastError() : 0;
    }
    bool contextSet = false;
    if (code == 0 && !SetRequestOptions(handle, exchange, request.timeoutMs, target.secure, certificate, &contextSet)) {
        code = GetLastError();
    }
    bool answered = false;
    if (code != 0) {
        FailWithCode(answer, HttpFailure::Failed, code, "");
    } else {
        answered = SendAndRead(handle, exchange, deadline, answer);
    }
    if (handle != nullptr) {
        gWinHttp.closeHandle(handle);
    }
    if (!contextSet) {
        LetGo(exchange);  // WinHTTP never had it
    }
    LetGo(exchange);
    if (connection != nullptr) {
        gWinHttp.closeHandle(connection);
    }
    if (!answered) {
        answer->body.clear();
    }
    return answered;
}

}  // namespace

bool PlatformHttpTlsByFiles()
{
    return false;
}

bool PlatformHttpPost(const HttpRequest& request, HttpAnswer* answer)
{
    answer->failure = HttpFailure::Failed;
    answer->status = 0;
    answer->body.clear();
    answer->error = 0;
    answer->errorText[0] = '\0';
    AcquireSRWLockExclusive(&gLock);
    bool answered = Perform(request, answer);
    ReleaseSRWLockExclusive(&gLock);
    return answered;
}

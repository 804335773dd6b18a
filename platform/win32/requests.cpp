// Requests to the running scheduler on Windows: a named pipe of messages,
// named after the lock file's identity (windows_rules/request_rules.h), made
// by the scheduler with FILE_FLAG_FIRST_PIPE_INSTANCE (a pipe of that name
// made first by anyone else fails it), PIPE_REJECT_REMOTE_CLIENTS and a
// protected access list for the system, the administrators and its own
// account. Each caller is judged by its token, taken by impersonation for
// the moment of reading it. A command opens the pipe for identification
// alone (what serves it may learn who asks, never act as them) and judges
// the process that serves it before it sends anything. Runs on the
// scheduler's thread (listening, taking and answering, with overlapped
// connects and reads whose events the pause waits on) and on a command's
// main thread (connecting); it starts no thread.
#include <aclapi.h>  // the Windows header, before the next
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/internal.h"  // the Windows header first
#include "platform/windows_rules/ascii.h"
#include "platform/windows_rules/request_rules.h"

using namespace win32;

namespace {

// The service's name, as the framework registers it (framework/service_names.h).
constexpr char kServiceName[] = "VeskNT";
constexpr char kProgramName[] = "VeskNT.exe";
constexpr DWORD kAnswerWaitMs = 1000;
constexpr DWORD kBusyWaitMs = 2000;
constexpr int kBusyTries = 5;

// One instance of the pipe: listening for a connection, then reading its
// request, then answering it. Its event ends the pause while it connects or
// reads.
struct Instance {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    char buffer[kRequestMessageSize];
    ~Instance()
    {
        if (pipe != INVALID_HANDLE_VALUE) {
            CancelIo(pipe);
            CloseHandle(pipe);  // what was written is still read by the caller
        }
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
};

char gPipeName[kPathSize] = "";  // of the pipe listened on; "" while none
std::unique_ptr<Instance> gListening;
std::vector<std::unique_ptr<Instance>> gAwaited;
std::unordered_map<RequestId, std::unique_ptr<Instance>> gAnswering;
RequestId gNextRequest = 1;

bool NameOfPipe(DWORD volume, uint64_t index, char (&name)[kPathSize])
{
    return MakeRequestPipeName(volume, index, name, sizeof name);
}

// A new instance that waits for a connection; the first one of the name
// fails when a pipe of that name is there already. Null, with the system's
// code, when it cannot be made.
std::unique_ptr<Instance> MakeInstance(bool first)
{
    static SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), OwnFileDescriptor(), FALSE};
    if (attributes.lpSecurityDescriptor == nullptr) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return nullptr;
    }
    auto instance = std::make_unique<Instance>();
    instance->pipe = CreateNamedPipeA(
        gPipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES,
        kRequestMessageSize, kRequestMessageSize, 0, &attributes);
    if (instance->pipe == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    instance->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (instance->event == nullptr) {
        DWORD error = GetLastError();
        instance.reset();
        SetLastError(error);
        return nullptr;
    }
    instance->overlapped.hEvent = instance->event;
    if (!ConnectNamedPipe(instance->pipe, &instance->overlapped)) {
        DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED) {
            SetEvent(instance->event);  // a caller came between the making and the connect
        } else if (error != ERROR_IO_PENDING) {
            instance.reset();
            SetLastError(error);
            return nullptr;
        }
    }
    return instance;
}

void Forget()
{
    gListening.reset();
    gAwaited.clear();
    gAnswering.clear();
    gPipeName[0] = '\0';
}

bool Listen()
{
    DWORD volume = 0;
    uint64_t index = 0;
    if (!LockFileIdentity(&volume, &index)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!NameOfPipe(volume, index, gPipeName)) {
        gPipeName[0] = '\0';
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    gListening = MakeInstance(true);
    if (gListening == nullptr) {
        DWORD error = GetLastError();
        gPipeName[0] = '\0';
        SetLastError(error);
        return false;
    }
    return true;
}

// Starts the read of an instance's one request; false when the caller has
// gone already.
bool BeginRead(Instance* instance)
{
    ResetEvent(instance->event);
    if (ReadFile(instance->pipe, instance->buffer, sizeof instance->buffer, nullptr, &instance->overlapped)) {
        return true;  // read at once: the event is set
    }
    DWORD error = GetLastError();
    if (error == ERROR_MORE_DATA) {
        SetEvent(instance->event);
        return true;
    }
    return error == ERROR_IO_PENDING;
}

// The listening instance, when a caller has connected to it, begins to read
// and a new one listens in its place.
void AcceptWaiting()
{
    if (gPipeName[0] == '\0') {
        return;
    }
    if (gListening == nullptr) {
        gListening = MakeInstance(false);  // none could be made last time
        if (gListening == nullptr) {
            return;
        }
    }
    if (WaitForSingleObject(gListening->event, 0) != WAIT_OBJECT_0) {
        return;
    }
    DWORD transferred = 0;
    std::unique_ptr<Instance> connected = std::move(gListening);
    bool ok = GetOverlappedResult(connected->pipe, &connected->overlapped, &transferred, FALSE) ||
              GetLastError() == ERROR_PIPE_CONNECTED;
    if (ok && gAwaited.size() < kRequestsAwaited && BeginRead(connected.get())) {
        gAwaited.push_back(std::move(connected));
    }
    gListening = MakeInstance(false);
}

bool SidIs(PSID sid, const char* text)
{
    PSID other = nullptr;
    if (!ConvertStringSidToSidA(text, &other)) {
        return false;
    }
    bool equal = EqualSid(sid, other) != FALSE;
    LocalFree(other);
    return equal;
}

bool TokenHasMember(HANDLE token, const char* sidText)
{
    PSID sid = nullptr;
    BOOL member = FALSE;
    if (ConvertStringSidToSidA(sidText, &sid)) {
        if (!CheckTokenMembership(token, sid, &member)) {
            member = FALSE;
        }
        LocalFree(sid);
    }
    return member != FALSE;
}

// The caller of a connection, from its token, taken while the scheduler
// impersonates it and read as itself.
RequestCaller CallerOf(HANDLE pipe)
{
    RequestCaller caller{};
    ULONG pid = 0;
    if (GetNamedPipeClientProcessId(pipe, &pid)) {
        caller.pid = pid;
    }
    CallerToken facts{};
    HANDLE token = nullptr;
    if (ImpersonateNamedPipeClient(pipe)) {
        facts.read = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
        // Nothing else may run as the caller. A thread that cannot be itself
        // again must not go on (as the system's documentation says).
        if (!RevertToSelf()) {
            TerminateProcess(GetCurrentProcess(), ERROR_CANNOT_IMPERSONATE);
        }
    }
    BYTE user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    DWORD size = 0;
    if (facts.read && GetTokenInformation(token, TokenUser, user, sizeof user, &size)) {
        PSID sid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
        facts.system = SidIs(sid, "S-1-5-18");
        facts.administrators = TokenHasMember(token, "S-1-5-32-544");
        facts.network = TokenHasMember(token, "S-1-5-2");
        PSID running = RunningAccount();
        facts.schedulersAccount = running != nullptr && EqualSid(sid, running);
        std::snprintf(caller.account, sizeof caller.account, "%s", NameOfAccount(sid).c_str());
    } else {
        facts.read = false;
        std::snprintf(caller.account, sizeof caller.account, "%s", "an account the system does not tell");
    }
    if (token != nullptr) {
        CloseHandle(token);
    }
    caller.mayAsk = PipeCallerMayAsk(facts);
    return caller;
}

}  // namespace

namespace win32 {

DWORD RequestEvents(HANDLE* events)
{
    DWORD count = 0;
    if (gListening != nullptr) {
        events[count++] = gListening->event;
    }
    for (const auto& awaited : gAwaited) {
        events[count++] = awaited->event;
    }
    return count;
}

}  // namespace win32

bool PlatformListenForRequests(FolderHandle)
{
    PlatformStopListening();
    return Listen();
}

bool PlatformKeepListening(FolderHandle)
{
    DWORD volume = 0;
    uint64_t index = 0;
    char name[kPathSize];
    if (gPipeName[0] != '\0' && LockFileIdentity(&volume, &index) && NameOfPipe(volume, index, name) &&
        std::strcmp(name, gPipeName) == 0) {
        return true;
    }
    // The lock taken anew: its file names another pipe. Those who wait for
    // an end keep their connections.
    gListening.reset();
    gAwaited.clear();
    return Listen();
}

void PlatformStopListening()
{
    Forget();
}

bool PlatformTakeRequest(Request* request)
{
    AcceptWaiting();
    for (size_t i = 0; i < gAwaited.size();) {
        if (WaitForSingleObject(gAwaited[i]->event, 0) != WAIT_OBJECT_0) {
            ++i;
            continue;
        }
        std::unique_ptr<Instance> taken = std::move(gAwaited[i]);
        gAwaited.erase(gAwaited.begin() + static_cast<ptrdiff_t>(i));
        DWORD read = 0;
        bool whole = GetOverlappedResult(taken->pipe, &taken->overlapped, &read, FALSE) != FALSE;
        bool tooLong = !whole && GetLastError() == ERROR_MORE_DATA;
        if (!whole && !tooLong) {
            continue;  // gone without a word: the instance closes
        }
        request->id = gNextRequest++;
        request->caller = CallerOf(taken->pipe);
        // A message longer than any request is none: it is answered so.
        request->length = tooLong ? 0 : read;
        std::memcpy(request->message, taken->buffer, request->length);
        gAnswering[request->id] = std::move(taken);
        return true;
    }
    return false;
}

bool PlatformAnswerRequest(RequestId id, const char* message, size_t length)
{
    auto answering = gAnswering.find(id);
    if (answering == gAnswering.end()) {
        return false;
    }
    Instance* instance = answering->second.get();
    ResetEvent(instance->event);
    DWORD written = 0;
    if (!WriteFile(instance->pipe, message, static_cast<DWORD>(length), nullptr, &instance->overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    // The pipe's buffer takes a whole answer at once; a caller that reads
    // nothing is not waited for longer.
    if (WaitForSingleObject(instance->event, kAnswerWaitMs) != WAIT_OBJECT_0) {
        CancelIo(instance->pipe);
        return false;
    }
    return GetOverlappedResult(instance->pipe, &instance->overlapped, &written, FALSE) && written == length;
}

void PlatformEndRequest(RequestId id)
{
    gAnswering.erase(id);
}

namespace {

// The process that serves `pipe`: its program file, where it lies, and the
// account it runs as.
PipeServer ServerOf(HANDLE pipe, FolderHandle folder, RequestServer* server)
{
    PipeServer facts{};
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(pipe, &pid)) {
        return facts;
    }
    server->pid = pid;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return facts;
    }
    DWORD size = sizeof server->image;
    facts.found = QueryFullProcessImageNameA(process, 0, server->image, &size) != FALSE;
    if (facts.found) {
        const char* name = std::strrchr(server->image, '\\');
        name = name != nullptr ? name + 1 : server->image;
        char own[kPathSize];
        DWORD ownLength = GetModuleFileNameA(nullptr, own, sizeof own);
        const char* ownName = ownLength > 0 && ownLength < sizeof own ? std::strrchr(own, '\\') : nullptr;
        facts.programName = EqualsIgnoringAsciiCase(name, kProgramName) ||
                            (ownName != nullptr && EqualsIgnoringAsciiCase(name, ownName + 1));
        std::string folderPart(server->image, static_cast<size_t>(name - server->image));
        NotAFile found;
        FolderHandle imageFolder = PlatformOpenFolder(folderPart.c_str(), &found);
        if (imageFolder != kNoFolder) {
            facts.inProgramFolder = PlatformSameFolder(imageFolder, folder);
            PlatformCloseFolder(imageFolder);
        }
    }
    HANDLE token = nullptr;
    BYTE user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    DWORD read = 0;
    if (OpenProcessToken(process, TOKEN_QUERY, &token) &&
        GetTokenInformation(token, TokenUser, user, sizeof user, &read)) {
        facts.tokenRead = true;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
        facts.system = SidIs(sid, "S-1-5-18");
        PSID running = RunningAccount();
        facts.callersAccount = running != nullptr && EqualSid(sid, running);
        std::snprintf(server->account, sizeof server->account, "%s", NameOfAccount(sid).c_str());
        // A primary token: its groups are read, as only an impersonation
        // token can be asked for a membership.
        DWORD groupsSize = 0;
        GetTokenInformation(token, TokenGroups, nullptr, 0, &groupsSize);
        std::vector<BYTE> groups(groupsSize);
        if (groupsSize > 0 && GetTokenInformation(token, TokenGroups, groups.data(), groupsSize, &groupsSize)) {
            const TOKEN_GROUPS* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
            for (DWORD i = 0; i < list->GroupCount; ++i) {
                if ((list->Groups[i].Attributes & SE_GROUP_ENABLED) != 0 &&
                    SidIs(list->Groups[i].Sid, "S-1-5-32-544")) {
                    facts.administrators = true;
                }
            }
        }
    }
    if (token != nullptr) {
        CloseHandle(token);
    }
    CloseHandle(process);
    // The service, whatever account it is registered under.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager != nullptr ? OpenServiceA(manager, kServiceName, SERVICE_QUERY_STATUS) : nullptr;
    SERVICE_STATUS_PROCESS status;
    DWORD needed = 0;
    if (service != nullptr && QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                                   sizeof status, &needed)) {
        facts.theService = status.dwProcessId == pid && status.dwCurrentState != SERVICE_STOPPED;
    }
    if (service != nullptr) {
        CloseServiceHandle(service);
    }
    if (manager != nullptr) {
        CloseServiceHandle(manager);
    }
    return facts;
}

}  // namespace

RequestConnection PlatformConnectToScheduler(FolderHandle folder, RequestServer* server, ConnectResult* result)
{
    *server = RequestServer{};
    // The pipe's name from the lock file now in the folder: no lock file, no
    // scheduler.
    char lockPath[kPathSize];
    std::snprintf(lockPath, sizeof lockPath, "%s%s", FolderOf(folder)->path, kLockFileName);
    HANDLE lock =
        CreateFileA(lockPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    bool identified = lock != INVALID_HANDLE_VALUE && GetFileInformationByHandle(lock, &information);
    DWORD error = GetLastError();
    if (lock != INVALID_HANDLE_VALUE) {
        CloseHandle(lock);
    }
    char name[kPathSize];
    if (!identified) {
        *result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ConnectResult::NoScheduler
                                                                                 : ConnectResult::Failed;
        SetLastError(error);
        return kNoConnection;
    }
    NameOfPipe(information.dwVolumeSerialNumber,
               static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow, name);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int tries = 0; pipe == INVALID_HANDLE_VALUE; ++tries) {
        // For identification alone: whatever serves it may learn who asks,
        // but not act as them.
        pipe = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        error = GetLastError();
        if (pipe == INVALID_HANDLE_VALUE && (error != ERROR_PIPE_BUSY || tries == kBusyTries)) {
            *result = error == ERROR_FILE_NOT_FOUND  ? ConnectResult::NoScheduler
                      : error == ERROR_ACCESS_DENIED ? ConnectResult::NotAllowed
                                                     : ConnectResult::Failed;
            SetLastError(error);
            return kNoConnection;
        }
        if (pipe == INVALID_HANDLE_VALUE) {
            WaitNamedPipeA(name, kBusyWaitMs);  // every instance serves another caller
        }
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) {
        error = GetLastError();
        CloseHandle(pipe);
        SetLastError(error);
        *result = ConnectResult::Failed;
        return kNoConnection;
    }
    if (!PipeServerIsScheduler(ServerOf(pipe, folder, server))) {
        CloseHandle(pipe);
        *result = ConnectResult::NotTheScheduler;
        return kNoConnection;
    }
    *result = ConnectResult::Connected;
    return reinterpret_cast<RequestConnection>(pipe);
}

bool PlatformSendRequest(RequestConnection connection, const char* message, size_t length)
{
    DWORD written = 0;
    return WriteFile(reinterpret_cast<HANDLE>(connection), message, static_cast<DWORD>(length), &written, nullptr) &&
           written == length;
}

bool PlatformReceiveAnswer(RequestConnection connection, char* message, size_t capacity, size_t* length)
{
    DWORD read = 0;
    if (ReadFile(reinterpret_cast<HANDLE>(connection), message, static_cast<DWORD>(capacity), &read, nullptr)) {
        *length = read;
        return true;
    }
    if (GetLastError() == ERROR_MORE_DATA) {
        // Longer than any answer: none, and read as none; the rest is dropped.
        char rest[256];
        while (!ReadFile(reinterpret_cast<HANDLE>(connection), rest, sizeof rest, &read, nullptr) &&
               GetLastError() == ERROR_MORE_DATA) {
        }
        *length = 0;
        return true;
    }
    return false;  // ERROR_BROKEN_PIPE: the scheduler has ended the connection
}

void PlatformCloseConnection(RequestConnection connection)
{
    if (connection != kNoConnection) {
        CloseHandle(reinterpret_cast<HANDLE>(connection));
    }
}

// Requests to the running scheduler natively: a socket of sequenced packets,
// kRequestSocketName in the program folder, mode 0600, bound and reached
// through the folder's descriptor (/proc/self/fd/N/VeskNT.sock), so that its
// name fits the 108 bytes of an address however deep the folder lies, and
// leads to the folder held whatever was renamed meanwhile. The caller's
// account comes from SO_PEERCRED on each side. Runs on the scheduler's
// thread (listening, taking and answering; the pause polls its descriptors)
// and on a command's main thread (connecting); it starts no thread.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/posix/internal.h"

using namespace posix;

namespace posix {

bool CallerMayAsk(uid_t caller, uid_t scheduler)
{
    return caller == 0 || caller == scheduler;
}

bool ServerIsScheduler(const SocketServer& server, uid_t caller, uid_t folderOwner)
{
    auto believed = [caller, folderOwner](uid_t account) {
        return account == 0 || account == caller || account == folderOwner;
    };
    return server.isSocket && believed(server.owner) && believed(server.peer);
}

}  // namespace posix

namespace {

// The connections whose requests are awaited, with what the system said of
// their callers.
struct Awaited {
    int descriptor;
    RequestCaller caller;
};

int gListener = -1;
// The folder the socket was bound in (a descriptor of its own), and the
// socket's file as bound there, to tell it from another put under its name.
int gSocketFolder = -1;
struct stat gSocketFile;
RequestId gNextRequest = 1;
std::vector<Awaited> gAwaited;
// The connections taken, answered until they are ended.
std::unordered_map<RequestId, int> gAnswering;

// The address of the socket in the folder of `descriptor`, by that
// descriptor: never longer than sun_path.
sockaddr_un AddressIn(int descriptor)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", descriptor, kRequestSocketName);
    return address;
}

void NameAccount(uid_t user, char (&account)[256])
{
    passwd entry;
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        std::snprintf(account, sizeof account, "%s", found->pw_name);
    } else {
        std::snprintf(account, sizeof account, "%u", static_cast<unsigned>(user));
    }
}

bool IsSocketMade(int folder)
{
    struct stat named;
    return fstatat(folder, kRequestSocketName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == gSocketFile.st_dev && named.st_ino == gSocketFile.st_ino;
}

// What is under the socket's name in `folder` gone, when it is a socket:
// one that a killed run left. False, with errno, when something else is
// there, which is never removed.
bool RemoveLeftSocket(int folder)
{
    struct stat named;
    if (fstatat(folder, kRequestSocketName, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISSOCK(named.st_mode)) {
        errno = S_ISREG(named.st_mode) ? EEXIST : ErrorOf(KindOf(named.st_mode));
        return false;
    }
    return unlinkat(folder, kRequestSocketName, 0) == 0 || errno == ENOENT;
}

void CloseListener()
{
    if (gListener >= 0) {
        close(gListener);
        gListener = -1;
    }
    if (gSocketFolder >= 0) {
        if (IsSocketMade(gSocketFolder)) {
            unlinkat(gSocketFolder, kRequestSocketName, 0);
        }
        close(gSocketFolder);
        gSocketFolder = -1;
    }
}

bool Listen(FolderHandle folder)
{
    int error = 0;
    int descriptor = fcntl(FolderOf(folder)->descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0 || !RemoveLeftSocket(descriptor)) {
        error = errno;
    } else {
        gListener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = AddressIn(descriptor);
        // Made with mode 0600 at once: no moment in which another account
        // may connect. The mask is the process's, but nothing else makes a
        // file meanwhile that it would narrow: this thread is here, and the
        // output reader makes its files 0600, which the mask leaves as they are.
        mode_t mask = umask(0177);
        bool bound =
            gListener >= 0 && bind(gListener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        error = errno;
        umask(mask);
        if (bound && listen(gListener, static_cast<int>(kRequestsAwaited)) == 0 &&
            fstatat(descriptor, kRequestSocketName, &gSocketFile, AT_SYMLINK_NOFOLLOW) == 0) {
            gSocketFolder = descriptor;
            return true;
        }
        if (bound) {
            error = errno;
            unlinkat(descriptor, kRequestSocketName, 0);
        }
    }
    if (gListener >= 0) {
        close(gListener);
        gListener = -1;
    }
    if (descriptor >= 0) {
        close(descriptor);
    }
    errno = error;
    return false;
}

void CloseConnections()
{
    for (const Awaited& awaited : gAwaited) {
        close(awaited.descriptor);
    }
    gAwaited.clear();
    for (const auto& [id, descriptor] : gAnswering) {
        close(descriptor);
    }
    gAnswering.clear();
}

void AcceptWaiting()
{
    while (gListener >= 0) {
        int connection = accept4(gListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == ECONNABORTED || errno == EINTR) {
                continue;
            }
            return;  // none waits, or no descriptor is left for one now
        }
        ucred credentials{};
        socklen_t size = sizeof credentials;
        if (gAwaited.size() >= kRequestsAwaited ||
            getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
            close(connection);
            continue;
        }
        Awaited awaited{connection, {}};
        awaited.caller.mayAsk = CallerMayAsk(credentials.uid, geteuid());
        awaited.caller.hasUid = true;
        awaited.caller.uid = static_cast<uint32_t>(credentials.uid);
        awaited.caller.pid = static_cast<uint32_t>(credentials.pid);
        NameAccount(credentials.uid, awaited.caller.account);
        gAwaited.push_back(awaited);
    }
}

}  // namespace

namespace posix {

size_t RequestDescriptors(pollfd* ready)
{
    size_t count = 0;
    if (gListener >= 0) {
        ready[count++] = {gListener, POLLIN, 0};
    }
    for (const Awaited& awaited : gAwaited) {
        ready[count++] = {awaited.descriptor, POLLIN, 0};
    }
    return count;
}

}  // namespace posix

bool PlatformListenForRequests(FolderHandle folder)
{
    PlatformStopListening();
    return Listen(folder);
}

bool PlatformKeepListening(FolderHandle folder)
{
    struct stat held;
    bool sameFolder = gSocketFolder >= 0 && fstat(gSocketFolder, &held) == 0 &&
                      held.st_dev == FolderOf(folder)->status.st_dev && held.st_ino == FolderOf(folder)->status.st_ino;
    if (gListener >= 0 && sameFolder && IsSocketMade(gSocketFolder)) {
        return true;
    }
    // Removed, or another file under its name, or another folder in place
    // of the one it was made in: made anew where the folder is now. Those
    // who wait for an end keep their connections.
    CloseListener();
    return Listen(folder);
}

void PlatformStopListening()
{
    CloseConnections();
    CloseListener();
}

bool PlatformTakeRequest(Request* request)
{
    AcceptWaiting();
    for (size_t i = 0; i < gAwaited.size();) {
        ssize_t length = recv(gAwaited[i].descriptor, request->message, sizeof request->message, MSG_TRUNC);
        if (length < 0 && (errno == EAGAIN || errno == EINTR)) {
            ++i;
            continue;
        }
        Awaited awaited = gAwaited[i];
        gAwaited.erase(gAwaited.begin() + static_cast<ptrdiff_t>(i));
        if (length <= 0) {
            close(awaited.descriptor);  // gone without a word
            continue;
        }
        request->id = gNextRequest++;
        request->caller = awaited.caller;
        // A message longer than any request is none: it is answered so.
        request->length = static_cast<size_t>(length) <= sizeof request->message ? static_cast<size_t>(length) : 0;
        gAnswering[request->id] = awaited.descriptor;
        return true;
    }
    return false;
}

bool PlatformAnswerRequest(RequestId id, const char* message, size_t length)
{
    auto answering = gAnswering.find(id);
    return answering != gAnswering.end() &&
           send(answering->second, message, length, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(length);
}

void PlatformEndRequest(RequestId id)
{
    auto answering = gAnswering.find(id);
    if (answering != gAnswering.end()) {
        close(answering->second);
        gAnswering.erase(answering);
    }
}

RequestConnection PlatformConnectToScheduler(FolderHandle folder, RequestServer* server, ConnectResult* result)
{
    *server = RequestServer{};
    const Folder* held = FolderOf(folder);
    struct stat named;
    if (fstatat(held->descriptor, kRequestSocketName, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        *result = errno == ENOENT ? ConnectResult::NoScheduler : ConnectResult::Failed;
        return kNoConnection;
    }
    if (!S_ISSOCK(named.st_mode)) {
        NameAccount(named.st_uid, server->account);  // whoever put something else there
        *result = ConnectResult::NotTheScheduler;
        return kNoConnection;
    }
    int connection = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address = AddressIn(held->descriptor);
    if (connection < 0 || connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        if (connection >= 0) {
            close(connection);
        }
        // A socket that no one listens on is what a killed run leaves; one
        // of another account (mode 0600) lets this one in no more than any other.
        *result = error == ECONNREFUSED || error == ENOENT ? ConnectResult::NoScheduler
                  : error == EACCES || error == EPERM      ? ConnectResult::NotAllowed
                                                           : ConnectResult::Failed;
        errno = error;
        return kNoConnection;
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        int error = errno;
        close(connection);
        errno = error;
        *result = ConnectResult::Failed;
        return kNoConnection;
    }
    server->pid = static_cast<uint32_t>(credentials.pid);
    NameAccount(credentials.uid, server->account);
    char exe[64];
    std::snprintf(exe, sizeof exe, "/proc/%d/exe", static_cast<int>(credentials.pid));
    ssize_t length = readlink(exe, server->image, sizeof server->image - 1);
    server->image[length > 0 ? length : 0] = '\0';
    if (!ServerIsScheduler({true, named.st_uid, credentials.uid}, geteuid(), held->status.st_uid)) {
        close(connection);
        *result = ConnectResult::NotTheScheduler;
        return kNoConnection;
    }
    *result = ConnectResult::Connected;
    return static_cast<RequestConnection>(connection) + 1;
}

bool PlatformSendRequest(RequestConnection connection, const char* message, size_t length)
{
    return send(static_cast<int>(connection - 1), message, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

bool PlatformReceiveAnswer(RequestConnection connection, char* message, size_t capacity, size_t* length)
{
    for (;;) {
        ssize_t received = recv(static_cast<int>(connection - 1), message, capacity, MSG_TRUNC);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            return false;
        }
        // Longer than any answer: none, and read as none.
        *length = static_cast<size_t>(received) <= capacity ? static_cast<size_t>(received) : 0;
        return true;
    }
}

void PlatformCloseConnection(RequestConnection connection)
{
    if (connection != kNoConnection) {
        close(static_cast<int>(connection - 1));
    }
}

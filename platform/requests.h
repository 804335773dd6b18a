// Requests to the scheduler that runs from the program folder, made by the
// program itself as a command (VeskNT -run): one endpoint per program
// folder, which only the system, the administrators and the scheduler's own
// account may reach, and only from this machine. The scheduler listens on it
// for its whole run and takes each request on its own thread, woken by its
// pause until the minute; a command connects, makes sure that the scheduler
// of its folder is what answers, and only then sends its one request.
// Messages are whole: one request, then the answers, each at most
// kRequestMessageSize bytes (natively a socket of sequenced packets, on
// Windows a pipe of messages).
//
// Natively the endpoint is the socket kRequestSocketName in the program
// folder, mode 0600, bound through the folder's descriptor; on Windows a
// named pipe whose name is made from the identity of the lock file (its
// volume serial number and file index), so that every name of the folder
// (another drive letter, a short name, a link above it) meets the same pipe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/folders.h"
#include "platform/programs.h"

inline constexpr size_t kRequestMessageSize = 2048;
inline constexpr char kRequestSocketName[] = "VeskNT.sock";
// The connections whose requests are awaited at once; a connection past
// them is closed unread.
inline constexpr size_t kRequestsAwaited = 8;

// The caller of a request, as the system tells it, never as it says itself.
struct RequestCaller {
    // The system (natively root), an administrator with an elevated token,
    // or the scheduler's own account, on this machine.
    bool mayAsk;
    bool hasUid;        // natively: the account's number follows its name
    uint32_t uid;       // ... that number
    uint32_t pid;       // the process that asked; 0 when the system cannot tell
    char account[256];  // "CORP\alice", natively "alice"; its SID or number when no name can be had
};

using RequestId = uint64_t;
struct Request {
    RequestId id;
    RequestCaller caller;
    size_t length;
    char message[kRequestMessageSize];
};

// Begins to listen on the endpoint of `folder`, the program folder whose
// lock this scheduler holds. Natively a socket left by a run that ended
// without removing it is removed first: while the lock is held, no other
// scheduler can be listening. False, PlatformLastError saying why, when the
// endpoint cannot be had: on Windows when a pipe of its name is there
// already (another process made it first), natively when something other
// than a socket holds its name.
bool PlatformListenForRequests(FolderHandle folder);
// At each tick: whether the endpoint is still the one made, and made anew
// when it is not (natively the socket's name removed or given to another
// file; on Windows the lock taken anew, whose file names another pipe).
// False, PlatformLastError saying why, when it cannot be had now.
bool PlatformKeepListening(FolderHandle folder);
// Stops listening; natively the socket is removed while it is the one made.
// Connections still open are closed.
void PlatformStopListening();

// The next request whole, from a connection the system has accepted; false
// when none waits. Never waits itself: the pause until the minute ends as
// soon as a connection or a request waits.
bool PlatformTakeRequest(Request* request);
// Sends one answer on the connection of `id`; false when it cannot be
// delivered (the caller has gone).
bool PlatformAnswerRequest(RequestId id, const char* message, size_t length);
// Closes the connection of `id`; the caller still receives what was sent.
void PlatformEndRequest(RequestId id);

// The command's side.
using RequestConnection = intptr_t;
inline constexpr RequestConnection kNoConnection = 0;
// What serves the endpoint, as the system tells it.
struct RequestServer {
    uint32_t pid;           // 0 when no process serves it (natively a link or a file in the socket's place)
    char account[256];      // its account, as the system names it; its SID or number when no name can be had
    char image[kPathSize];  // its program's file, where the system tells it
};
enum class ConnectResult {
    Connected,
    NoScheduler,      // nothing listens: no scheduler runs from the folder
    NotAllowed,       // the endpoint lets this account in no more than any other
    NotTheScheduler,  // something other than the folder's scheduler serves it: `server` says what
    Failed,           // PlatformLastError says why
};
// Connects to the endpoint of `folder` and judges what serves it: the
// scheduler of this folder (on Windows a process whose program file lies in
// the folder, run by the system, an administrator, this account or as the
// service; natively a socket and a peer of root, this account or the
// folder's owner). kNoConnection unless the result is Connected: nothing is
// sent to anything else.
RequestConnection PlatformConnectToScheduler(FolderHandle folder, RequestServer* server, ConnectResult* result);
bool PlatformSendRequest(RequestConnection connection, const char* message, size_t length);
// Waits for the next answer whole; false when the connection has ended.
bool PlatformReceiveAnswer(RequestConnection connection, char* message, size_t capacity, size_t* length);
void PlatformCloseConnection(RequestConnection connection);

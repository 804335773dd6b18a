// Requests that a test sends to the run, and a server that a test scripts
// for the command; answers recorded. Runs on the test's thread.
#include <algorithm>
#include <cstring>

#include "platform/fake/internal.h"

namespace fake {

RequestId SendRequest(const RequestCaller& caller, const std::string& message)
{
    State& state = FakeState();
    if (!state.listening) {
        // 0 stands for a request that was not sent, as nobody listens.
        return 0;
    }
    RequestId id = state.nextRequest++;
    // While the run listens, a queued request also ends a pause until the next minute
    // (MinutePauseEnds).
    state.requests.push_back({id, caller, message});
    return id;
}
std::vector<std::string> AnswersTo(RequestId id)
{
    auto answers = FakeState().answers.find(id);
    return answers != FakeState().answers.end() ? answers->second : std::vector<std::string>{};
}
bool RequestEnded(RequestId id)
{
    return FakeState().requestsEnded.count(id) != 0;
}
// A run already listening is not cut off at once: it finds out at its next PlatformKeepListening,
// which then tries to listen anew and fails.
void SetRequestsAvailable(bool available)
{
    FakeState().requestsAvailable = available;
}
bool Listening()
{
    return FakeState().listening;
}
int ListenCount()
{
    return FakeState().listens;
}
void SetRequestServer(ConnectResult result, const RequestServer& server,
                      std::function<std::vector<std::string>(const std::string&)> answers)
{
    State& state = FakeState();
    state.connectResult = result;
    state.server = server;
    state.serve = std::move(answers);
}
const std::vector<std::string>& RequestsSent()
{
    return FakeState().requestsSent;
}

}  // namespace fake

using namespace fake;

bool PlatformListenForRequests(FolderHandle)
{
    State& state = FakeState();
    // A failed attempt also ends any earlier listening. Only successful ones are counted, below.
    state.listening = state.requestsAvailable;
    if (!state.listening) {
        state.lastError = kFakeErrorDenied;
        return false;
    }
    ++state.listens;
    return true;
}

bool PlatformKeepListening(FolderHandle folder)
{
    State& state = FakeState();
    // Listening that still works is left alone and not counted again, so ListenCount() shows how
    // often it was really started.
    if (state.listening && state.requestsAvailable) {
        return true;
    }
    return PlatformListenForRequests(folder);
}

void PlatformStopListening()
{
    State& state = FakeState();
    state.listening = false;
    for (const FakeRequest& request : state.requests) {
        // Marked as ended, these requests refuse any later answer, and RequestEnded() shows the
        // test that they were dropped.
        state.requestsEnded.insert(request.id);  // closed unread
    }
    state.requests.clear();
}

bool PlatformTakeRequest(Request* request)
{
    State& state = FakeState();
    if (!state.listening || state.requests.empty()) {
        return false;
    }
    // Copied first, as the erase destroys the front element. Requests are taken oldest first.
    FakeRequest taken = state.requests.front();
    state.requests.erase(state.requests.begin());
    request->id = taken.id;
    request->caller = taken.caller;
    // A longer message is cut to the buffer. No terminator is added, so only `length` tells where
    // the text ends.
    request->length = std::min(taken.message.size(), sizeof request->message);
    std::memcpy(request->message, taken.message.data(), request->length);
    return true;
}

bool PlatformAnswerRequest(RequestId id, const char* message, size_t length)
{
    State& state = FakeState();
    // Answers may be sent one after another until the request is ended; later ones are refused and
    // not recorded.
    if (state.requestsEnded.count(id) != 0) {
        return false;
    }
    state.answers[id].emplace_back(message, length);
    return true;
}

void PlatformEndRequest(RequestId id)
{
    FakeState().requestsEnded.insert(id);
}

RequestConnection PlatformConnectToScheduler(FolderHandle, RequestServer* server, ConnectResult* result)
{
    State& state = FakeState();
    *server = state.server;
    *result = state.connectResult;
    if (state.connectResult == ConnectResult::Failed) {
        state.lastError = kFakeErrorDenied;
    }
    // Answers left over from an earlier connection must not be read on this one, so list and
    // position are reset together.
    state.answersToReceive.clear();
    state.answersReceived = 0;
    // Each connection gets the same number. The calls that take it ignore it and work on the one
    // shared state.
    return state.connectResult == ConnectResult::Connected ? 1 : kNoConnection;
}

bool PlatformSendRequest(RequestConnection, const char* message, size_t length)
{
    State& state = FakeState();
    state.requestsSent.emplace_back(message, length);
    // Without a script the request is still recorded and counts as sent, but brings no new
    // answers.
    if (state.serve) {
        state.answersToReceive = state.serve(state.requestsSent.back());
    }
    return true;
}

bool PlatformReceiveAnswer(RequestConnection, char* message, size_t capacity, size_t* length)
{
    State& state = FakeState();
    // False means that all answers have been read, as when the server has no more to say.
    if (state.answersReceived == state.answersToReceive.size()) {
        return false;
    }
    const std::string& answer = state.answersToReceive[state.answersReceived++];
    *length = std::min(answer.size(), capacity);
    std::memcpy(message, answer.data(), *length);
    return true;
}

void PlatformCloseConnection(RequestConnection) {}

// The worker thread, begun with the first piece of work handed to it: it
// runs the pieces one at a time and waits on a condition variable between
// them, with every signal blocked. The pieces are handed from the
// scheduler's thread, which alone ends it.
#include "platform/worker.h"

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/posix/internal.h"

using namespace posix;

namespace {

struct Worker {
    std::mutex lock;
    std::condition_variable handed;
    std::deque<std::pair<WorkPiece, void*>> pieces;
    bool ending = false;
    bool begun = false;
    bool running = false;  // the thread has not yet ended
    std::condition_variable ended;
};

Worker gWorker;

void* RunPieces(void*)
{
    std::unique_lock<std::mutex> held(gWorker.lock);
    for (;;) {
        gWorker.handed.wait(held, [] { return gWorker.ending || !gWorker.pieces.empty(); });
        if (gWorker.ending) {
            break;
        }
        auto [work, context] = gWorker.pieces.front();
        gWorker.pieces.pop_front();
        held.unlock();
        work(context);
        held.lock();
    }
    gWorker.running = false;
    gWorker.ended.notify_all();
    return nullptr;
}

}  // namespace

bool PlatformHandToWorker(WorkPiece work, void* context)
{
    std::lock_guard<std::mutex> held(gWorker.lock);
    if (!gWorker.begun) {
        gWorker.ending = false;
        gWorker.running = true;
        if (!StartThreadWithoutSignals(RunPieces, "vesk-worker")) {
            gWorker.running = false;
            return false;
        }
        gWorker.begun = true;
    }
    gWorker.pieces.emplace_back(work, context);
    gWorker.handed.notify_one();
    return true;
}

void PlatformEndWorker(WorkPiece dropped)
{
    std::unique_lock<std::mutex> held(gWorker.lock);
    if (!gWorker.begun) {
        return;
    }
    gWorker.ending = true;
    gWorker.handed.notify_one();
    gWorker.ended.wait(held, [] { return !gWorker.running; });
    for (auto& [work, context] : gWorker.pieces) {
        dropped(context);
    }
    gWorker.pieces.clear();
    gWorker.begun = false;
}

void PlatformWakePauseOnce()
{
    PostNotice(gWakeOnceDescriptor);
}

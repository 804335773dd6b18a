// The worker thread, begun with the first piece of work handed to it: it
// runs the pieces one at a time and sleeps on a condition variable between
// them. The pieces are handed from the scheduler's thread, which alone ends it.
#include "platform/worker.h"

#include <deque>
#include <utility>

#include "platform/win32/internal.h"

namespace {

struct Worker {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;  // a piece handed, the end asked for, or the thread ended
    std::deque<std::pair<WorkPiece, void*>> pieces;
    bool ending = false;
    bool begun = false;
    bool running = false;  // the thread has not yet ended
};

Worker gWorker;

DWORD WINAPI RunPieces(void*)
{
    AcquireSRWLockExclusive(&gWorker.lock);
    for (;;) {
        while (!gWorker.ending && gWorker.pieces.empty()) {
            SleepConditionVariableSRW(&gWorker.changed, &gWorker.lock, INFINITE, 0);
        }
        if (gWorker.ending) {
            break;
        }
        auto [work, context] = gWorker.pieces.front();
        gWorker.pieces.pop_front();
        ReleaseSRWLockExclusive(&gWorker.lock);
        work(context);
        AcquireSRWLockExclusive(&gWorker.lock);
    }
    gWorker.running = false;
    WakeAllConditionVariable(&gWorker.changed);
    ReleaseSRWLockExclusive(&gWorker.lock);
    return 0;
}

}  // namespace

bool PlatformHandToWorker(WorkPiece work, void* context)
{
    AcquireSRWLockExclusive(&gWorker.lock);
    if (!gWorker.begun) {
        gWorker.ending = false;
        gWorker.running = true;
        HANDLE thread = CreateThread(nullptr, 0, RunPieces, nullptr, 0, nullptr);
        if (thread == nullptr) {
            gWorker.running = false;
            ReleaseSRWLockExclusive(&gWorker.lock);
            return false;
        }
        CloseHandle(thread);
        gWorker.begun = true;
    }
    gWorker.pieces.emplace_back(work, context);
    WakeAllConditionVariable(&gWorker.changed);
    ReleaseSRWLockExclusive(&gWorker.lock);
    return true;
}

void PlatformEndWorker(WorkPiece dropped)
{
    AcquireSRWLockExclusive(&gWorker.lock);
    if (gWorker.begun) {
        gWorker.ending = true;
        WakeAllConditionVariable(&gWorker.changed);
        while (gWorker.running) {
            SleepConditionVariableSRW(&gWorker.changed, &gWorker.lock, INFINITE, 0);
        }
        for (auto& [work, context] : gWorker.pieces) {
            dropped(context);
        }
        gWorker.pieces.clear();
        gWorker.begun = false;
    }
    ReleaseSRWLockExclusive(&gWorker.lock);
}

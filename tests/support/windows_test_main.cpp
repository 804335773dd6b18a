// The main of the GoogleTest programs built for Windows, in place of
// GoogleTest's own.
//
// On Windows GoogleTest keeps its values per thread (the trace of
// SCOPED_TRACE among them) with a thread of its own for each thread that
// has one, its watcher, which waits for that thread's end; the main
// thread's is begun at the first SCOPED_TRACE. A test that passes within a
// millisecond of it ends its process while that thread is still being set
// up, and Wine 8 then crashes in its own signal handler: the process ends
// with SIGSEGV after "[  PASSED  ]" (docs/wine.md). So the main thread's
// watcher is begun here, before any test, and main waits until the loader
// has begun it (the thread's DLL_THREAD_ATTACH, which comes once Wine has
// set the thread up), which the TLS callback below tells.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

HANDLE gThreadBegun = nullptr;  // set by the next thread that begins

void NTAPI NoteThreadBegun(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH && gThreadBegun != nullptr) {
        SetEvent(gThreadBegun);
    }
}

}  // namespace

// The C runtime's TLS directory calls every callback of the sections
// .CRT$XLA to .CRT$XLZ as each thread begins and ends.
extern "C" __attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK kNoteThreadBegun = NoteThreadBegun;

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    gThreadBegun = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    {
        SCOPED_TRACE("the main thread's watcher begins");
    }
    if (gThreadBegun != nullptr) {
        // Never more than a few milliseconds; the bound only keeps a
        // loader that calls no callback from holding the tests back.
        WaitForSingleObject(gThreadBegun, 10000);
    }
    return RUN_ALL_TESTS();
}

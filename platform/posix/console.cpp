// Console control events from signals: SIGINT, SIGQUIT and SIGTERM are
// blocked in every thread and taken by a thread of their own with sigwait,
// which calls the handler, as Windows runs console control handlers on a
// thread of their own. And what the terminal shows.
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <initializer_list>

#include "platform/posix/internal.h"

namespace {

ConsoleCtrlHandlerFunction gConsoleCtrlHandler = nullptr;
sigset_t gConsoleSignals;

// SIGINT and SIGTERM stand for Ctrl+C, SIGQUIT for Ctrl+Break. They are taken
// here, on a thread of their own, as Windows runs its console control handlers,
// never inside an asynchronous signal handler.
void* TakeConsoleSignals(void*)
{
    for (;;) {
        int signalNumber = 0;
        if (sigwait(&gConsoleSignals, &signalNumber) != 0) {
            continue;
        }
        uint32_t event = signalNumber == SIGQUIT ? kConsoleCtrlBreak : kConsoleCtrlC;
        if (!gConsoleCtrlHandler(event)) {
            // Not handled: the default, as the system would do it.
            signal(signalNumber, SIG_DFL);
            pthread_sigmask(SIG_UNBLOCK, &gConsoleSignals, nullptr);
            raise(signalNumber);
        }
    }
    return nullptr;
}

}  // namespace

bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler)
{
    sigemptyset(&gConsoleSignals);
    sigaddset(&gConsoleSignals, SIGINT);
    sigaddset(&gConsoleSignals, SIGQUIT);
    sigaddset(&gConsoleSignals, SIGTERM);
    gConsoleCtrlHandler = handler;
    // Blocked before the thread exists, so that every thread inherits the mask
    // and only sigwait receives these signals.
    if (pthread_sigmask(SIG_BLOCK, &gConsoleSignals, nullptr) != 0) {
        return false;
    }
    // A signal ignored on arrival never reaches sigwait, and a shell starts its
    // background jobs with SIGINT and SIGQUIT ignored.
    for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM}) {
        signal(signalNumber, SIG_DFL);
    }
    // A console that has gone (`VeskNT -debug | head -n 1`) must not end the
    // run: the write fails, and nothing else changes.
    signal(SIGPIPE, SIG_IGN);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, TakeConsoleSignals, nullptr) != 0) {
        pthread_sigmask(SIG_UNBLOCK, &gConsoleSignals, nullptr);
        return false;
    }
    pthread_detach(thread);
    return true;
}

bool PlatformConsoleShowsHighBytes()
{
    // As the user's locale says the terminal reads its bytes.
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return false;
    }
    bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    freelocale(locale);
    return utf8;
}

// Console control events from signals: SIGINT, SIGQUIT and SIGTERM are
// blocked in every thread and taken from a signalfd by the pause, on the
// scheduler's thread, which calls the handler; no thread of their own is left
// for the end of the process to wait for. And what the terminal shows.
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "platform/posix/internal.h"

namespace {

ConsoleCtrlHandlerFunction gConsoleCtrlHandler = nullptr;
sigset_t gConsoleSignals;

}  // namespace

namespace posix {

int gConsoleSignalDescriptor = -1;

// SIGINT and SIGTERM stand for Ctrl+C, SIGQUIT for Ctrl+Break. They are
// taken here, never inside an asynchronous signal handler.
void TakeConsoleSignals()
{
    signalfd_siginfo taken;
    while (read(gConsoleSignalDescriptor, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken)) {
        int signalNumber = static_cast<int>(taken.ssi_signo);
        uint32_t event = signalNumber == SIGQUIT ? kConsoleCtrlBreak : kConsoleCtrlC;
        if (!gConsoleCtrlHandler(event)) {
            // Not handled: the default, as the system would do it.
            signal(signalNumber, SIG_DFL);
            pthread_sigmask(SIG_UNBLOCK, &gConsoleSignals, nullptr);
            raise(signalNumber);
        }
    }
}

}  // namespace posix

bool PlatformAddConsoleCtrlHandler(ConsoleCtrlHandlerFunction handler)
{
    sigemptyset(&gConsoleSignals);
    sigaddset(&gConsoleSignals, SIGINT);
    sigaddset(&gConsoleSignals, SIGQUIT);
    sigaddset(&gConsoleSignals, SIGTERM);
    gConsoleCtrlHandler = handler;
    // Blocked before any other thread exists, so that every thread inherits
    // the mask and only the signalfd receives these signals.
    if (pthread_sigmask(SIG_BLOCK, &gConsoleSignals, nullptr) != 0) {
        return false;
    }
    // A signal ignored on arrival is never pending, and a shell starts its
    // background jobs with SIGINT and SIGQUIT ignored.
    for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM}) {
        signal(signalNumber, SIG_DFL);
    }
    // A console that has gone (`VeskNT -debug | head -n 1`) must not end the
    // run: the write fails, and nothing else changes.
    signal(SIGPIPE, SIG_IGN);
    int descriptor = signalfd(-1, &gConsoleSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (descriptor < 0) {
        pthread_sigmask(SIG_UNBLOCK, &gConsoleSignals, nullptr);
        return false;
    }
    posix::gConsoleSignalDescriptor = descriptor;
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

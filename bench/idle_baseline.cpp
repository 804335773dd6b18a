// The floor of idle cost: a loop that reads the clock and sleeps a second,
// doing nothing else. Its CPU time is what one wake-up a second costs on
// this machine, whatever the program does when it wakes.
#include <poll.h>
#include <time.h>

int main()
{
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        poll(nullptr, 0, 1000);
    }
}

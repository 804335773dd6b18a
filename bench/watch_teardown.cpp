// What an inotify watch costs the end of a process: children that arm the
// zone's watches as the scheduler does (the link itself and the file it
// names), one of a folder, or none, then wait for a byte on a pipe and exit
// at once. The figure runs from the byte's write to the parent's waitpid,
// which returns only once the kernel has let go of the watches.
//   watch_teardown [RUNS] [PATH]     PATH defaults to /etc/localtime
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Watches { None, LinkAndFile, Folder };

// One child's end, in milliseconds.
double EndOfChild(Watches watches, const char* path)
{
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) {
        std::exit(1);
    }
    pid_t child = fork();
    if (child == 0) {
        int descriptor = inotify_init1(IN_CLOEXEC);
        if (watches == Watches::LinkAndFile) {
            inotify_add_watch(descriptor, path, IN_DONT_FOLLOW | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
            inotify_add_watch(descriptor, path, IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
        } else if (watches == Watches::Folder) {
            std::string folder(path);
            folder = folder.substr(0, folder.find_last_of('/') + 1);
            inotify_add_watch(descriptor, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE);
        }
        char byte = 0;
        if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) {
            _exit(1);
        }
        _exit(0);
    }
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1) {
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Clock::time_point asked = Clock::now();
    if (write(go[1], &byte, 1) != 1) {
        std::exit(1);
    }
    int status;
    waitpid(child, &status, 0);
    double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    for (int end : {ready[0], ready[1], go[0], go[1]}) {
        close(end);
    }
    return milliseconds;
}

}  // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    const char* path = argc > 2 ? argv[2] : "/etc/localtime";
    const struct {
        Watches watches;
        const char* name;
    } kinds[] = {{Watches::None, "none"}, {Watches::LinkAndFile, "link_and_file"}, {Watches::Folder, "folder"}};
    std::vector<double> ends[3];
    // Alternating, so that the load of the machine falls on every kind alike.
    for (int run = 0; run < runs; ++run) {
        for (int kind = 0; kind < 3; ++kind) {
            ends[kind].push_back(EndOfChild(kinds[kind].watches, path));
        }
    }
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<double>& values = ends[kind];
        std::sort(values.begin(), values.end());
        std::printf("watches=%s runs=%d end_ms_median=%.3f p90=%.3f max=%.3f\n", kinds[kind].name, runs,
                    values[values.size() / 2], values[values.size() * 9 / 10], values.back());
    }
    return 0;
}

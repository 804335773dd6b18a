// A listener in place of the scheduler's, for the tests of a command that
// must not believe it: binds a socket of sequenced packets at DIR/NAME (by
// DIR's descriptor), says so in RECORD.ready, takes one connection, answers
// it at once with a forged start, and writes to RECORD how many bytes the
// command sent it (none, when the command refuses it).
//   request_listener DIR NAME RECORD
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

bool Record(const std::string& path, const std::string& text)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return false;
    }
    std::fputs(text.c_str(), out);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        return 2;
    }
    int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder, argv[2]);
    if (folder < 0 || listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || !Record(std::string(argv[3]) + ".ready", "ready\n")) {
        return 1;
    }
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, 60000) != 1) {
        return 1;
    }
    int connection = accept(listener, nullptr, nullptr);
    const char forged[] = "VeskNT answer started 0 0 0 0 0 - 3\nyes";
    send(connection, forged, sizeof forged - 1, MSG_NOSIGNAL);
    pollfd asked{connection, POLLIN, 0};
    char buffer[4096];
    ssize_t received = poll(&asked, 1, 2000) == 1 ? recv(connection, buffer, sizeof buffer, 0) : 0;
    return Record(argv[3], std::to_string(received > 0 ? received : 0) + "\n") ? 0 : 1;
}

// Stands in for the system logger, for the system log test: receives the
// datagrams sent to SOCKET and appends each, as a line, to OUT.
//   log_listener SOCKET OUT
// Runs until it is ended by a signal.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc < 3 || std::strlen(argv[1]) >= sizeof(sockaddr_un::sun_path)) {
        return 2;
    }
    int listener = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, argv[1]);
    unlink(argv[1]);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("log_listener");
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "a");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    char message[4096];
    for (;;) {
        ssize_t got = recv(listener, message, sizeof message, 0);
        if (got < 0) {
            continue;
        }
        std::fwrite(message, 1, static_cast<size_t>(got), out);
        std::fputc('\n', out);
        std::fflush(out);
    }
}

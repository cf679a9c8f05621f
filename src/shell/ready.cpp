/*
 * Polls a loopback TCP port until it accepts a connection, using a fresh socket for each attempt
 * and sending no data. The sockets are non-blocking so that poll can limit how long one attempt
 * takes.
 */
#include "shell/ready.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace d73::shell {
namespace {

sockaddr_in _loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

bool _connects(int port, int timeout_ms) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const sockaddr_in addr = _loopback(port);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeout_ms) == 1) {
            // Writable only means that the connect has ended; SO_ERROR tells success from refusal.
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool wait_until_ready(int port, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        // With 60 attempts the wait is at most about 18 s: 60 times 200 ms to connect plus 100 ms
        // of pause.
        if (_connects(port, 200)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace d73::shell

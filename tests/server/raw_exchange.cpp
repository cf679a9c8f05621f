/*
 * Sends bytes over a bare loopback socket from a second thread while the calling thread collects
 * the answers, and counts the answers in such a text.
 */
#include "raw_exchange.hpp"

#include <cstdint>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace d73::test {

std::string raw_exchange(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "no connection";
    }
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Written beside the reading, because a server that answers before it has read everything
    // could otherwise wait on a full buffer while this side still sends. MSG_NOSIGNAL turns a
    // closed connection into an error instead of a signal.
    std::thread writer([fd, &request] {
        for (std::size_t done = 0; done < request.size();) {
            const ssize_t n =
                ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    });
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        answer.append(buf, static_cast<std::size_t>(n));
    ::shutdown(fd, SHUT_RDWR);
    // The shutdown before it makes a send that still blocks fail, so the join returns.
    writer.join();
    ::close(fd);
    return answer;
}

std::size_t answers_in(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("HTTP/1.1 "); at != std::string::npos;
         at = text.find("HTTP/1.1 ", at + 1))
        ++count;
    return count;
}

}  // namespace d73::test

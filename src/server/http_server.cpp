#include "server/http_server.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace d73::server {
namespace {

// The loop below drives the library's one-request step (process_request, open to subclasses)
// and relies on how it answers: what tests/server/http_server_test.cpp pins. Moving to
// another series of the library means reading that step again and running those tests.
static_assert(std::string_view(CPPHTTPLIB_VERSION).substr(0, 5) == "0.11.",
              "HttpServer's connection loop is checked against cpp-httplib 0.11 only");

constexpr int IO_TIMEOUT_MS = 5000;

thread_local bool t_close_after_answer = false;

bool _wait_for(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    while (true) {
        const int n = ::poll(&p, 1, timeout_ms);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

std::string _address_text(const sockaddr_in& addr) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return text;
}

// One connection's socket as the library's stream. Reads are buffered, since the request
// parser takes its lines a byte at a time.
class SocketStream : public httplib::Stream {
public:
    explicit SocketStream(int fd) : fd_(fd) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            remote_ip_ = _address_text(addr);
            remote_port_ = ntohs(addr.sin_port);
        }
        len = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            local_ip_ = _address_text(addr);
            local_port_ = ntohs(addr.sin_port);
        }
    }

    bool is_readable() const override { return begin_ < end_ || _wait_for(fd_, POLLIN, IO_TIMEOUT_MS); }
    bool is_writable() const override { return _wait_for(fd_, POLLOUT, IO_TIMEOUT_MS); }

    ssize_t read(char* ptr, size_t size) override {
        if (begin_ == end_) {
            const ssize_t n = _recv(buffer_, sizeof buffer_);
            if (n <= 0) return n;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, take);
        begin_ += take;
        return static_cast<ssize_t>(take);
    }

    ssize_t write(const char* ptr, size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!is_writable()) return -1;
            } else {
                return -1;
            }
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remote_ip_;
        port = remote_port_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = local_ip_;
        port = local_port_;
    }
    socket_t socket() const override { return fd_; }

    // Whether a next request may start: buffered bytes, or data within the idle time.
    bool next_request_within(int timeout_ms) const {
        return begin_ < end_ || _wait_for(fd_, POLLIN, timeout_ms);
    }

    void fill(httplib::Request& req) const {
        req.remote_addr = remote_ip_;
        req.remote_port = remote_port_;
        req.local_addr = local_ip_;
        req.local_port = local_port_;
        // Answers go over loopback: compressing them (brotli, per request) only costs time,
        // more than half a second for the page.
        req.headers.erase("Accept-Encoding");
    }

private:
    ssize_t _recv(char* ptr, std::size_t size) {
        while (true) {
            const ssize_t n = ::recv(fd_, ptr, size, MSG_DONTWAIT);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            if (!_wait_for(fd_, POLLIN, IO_TIMEOUT_MS)) return -1;
        }
    }

    int fd_;
    char buffer_[16384];
    std::size_t begin_ = 0, end_ = 0;
    std::string remote_ip_, local_ip_;
    int remote_port_ = 0, local_port_ = 0;
};

}  // namespace

void close_connection_after_answer() { t_close_after_answer = true; }

HttpServer::HttpServer() {
    // Only for the Keep-Alive header the library writes: the loop below keeps these.
    set_keep_alive_max_count(KEEP_ALIVE_REQUESTS);
    set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
}

HttpServer::~HttpServer() {
    stop_serving();
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

int HttpServer::bind_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    // Address reuse only, so a restart binds at once; never port reuse, which would let a
    // second program listen on the same port and take half the requests.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The system caps the backlog at its own maximum (somaxconn).
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, INT_MAX) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "127.0.0.1:" + std::to_string(port));
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = fd;
    port_ = ntohs(addr.sin_port);
    return port_;
}

bool HttpServer::serve() {
    {
        std::lock_guard lock(mutex_);
        if (listen_fd_ < 0 || stopping_) return false;
        accepting_ = true;
    }
    serving_ = true;
    while (!stopping_) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;  // stopping_ is checked again
        }
        if (stopping_) {
            ::close(fd);
            break;
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        _track(fd, true);
        std::thread([this, fd] {
            _serve_connection(fd);
            _track(fd, false);
        }).detach();
    }
    serving_ = false;
    std::lock_guard lock(mutex_);
    accepting_ = false;
    idle_.notify_all();
    return true;
}

void HttpServer::stop_serving() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    // Wakes a blocked accept and every connection waiting for its next request; requests
    // under way finish and their connections end after the answer.
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
    for (const int fd : connections_) ::shutdown(fd, SHUT_RD);
    idle_.wait(lock, [this] { return !accepting_ && connections_.empty(); });
}

void HttpServer::_track(int fd, bool add) {
    std::lock_guard lock(mutex_);
    if (add) {
        connections_.insert(fd);
        return;
    }
    connections_.erase(fd);
    ::close(fd);
    if (connections_.empty()) idle_.notify_all();
}

void HttpServer::_serve_connection(int fd) {
    SocketStream strm(fd);
    for (int served = 0; served < KEEP_ALIVE_REQUESTS && !stopping_; ++served) {
        if (served > 0 && !strm.next_request_within(KEEP_ALIVE_SECONDS * 1000)) break;
        t_close_after_answer = false;
        const bool last = served + 1 == KEEP_ALIVE_REQUESTS || stopping_;
        bool closed = false;
        const bool ok = process_request(strm, last, closed, [&strm](httplib::Request& req) { strm.fill(req); });
        if (t_close_after_answer) {
            _linger(fd);
            break;
        }
        if (!ok || closed || last) break;
    }
    t_close_after_answer = false;
}

void HttpServer::_linger(int fd) {
    // Closing with unread bytes would reset the connection, and a client still sending
    // its body could lose the answer. So the sending side closes first, and what still
    // comes is read and dropped until the client closes too or a short time has passed.
    ::shutdown(fd, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(LINGER_SECONDS);
    char sink[16384];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !_wait_for(fd, POLLIN, static_cast<int>(left.count()))) return;
        const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return;
    }
}

}  // namespace d73::server

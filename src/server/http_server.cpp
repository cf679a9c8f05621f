#include "server/http_server.hpp"

#include <algorithm>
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
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace d73::server {
namespace {

// The loop below drives the library's one-request step (process_request, open to subclasses)
// and relies on how it answers: what tests/server/http_server_test.cpp pins. Moving to
// another series of the library means reading that step again and running those tests.
static_assert(std::string_view(CPPHTTPLIB_VERSION).substr(0, 5) == "0.11.",
              "HttpServer's connection loop is checked against cpp-httplib 0.11 only");

constexpr int IO_TIMEOUT_MS = 5000;
// Workers kept when there is little to do; more start while all of them are busy, and
// those beyond this number end after a second without work.
constexpr int KEPT_WORKERS = 4;
constexpr int MAX_WORKERS = 512;
// A worker still busy after this is likely held by a long answer, and a spare is started
// for the requests behind it. Starting one for every short answer would cost more than the
// answers: a burst of new connections started a hundred threads.
constexpr auto SPARE_DELAY = std::chrono::milliseconds(2);
constexpr int SWEEP_MS = 1000;  // how often idle keep-alive connections are looked at
constexpr std::uint64_t LISTEN_ID = 0, WAKE_ID = 1;
using Clock = std::chrono::steady_clock;

thread_local bool t_close_after_answer = false;
thread_local bool t_send_at_once = false;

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

    // A worker comes here woken for this connection's bytes: they are taken at once, and
    // the poll is only for a request that has not fully come.
    bool is_readable() const override {
        return begin_ < end_ || _take_waiting() || _wait_for(fd_, POLLIN, IO_TIMEOUT_MS);
    }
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

    // An answer's head is kept and goes out with its body in one send, or at flush().
    ssize_t write(const char* ptr, size_t size) override {
        if (!t_send_at_once && pending_.size() + size <= HELD_BYTES) {
            pending_.append(ptr, size);
            return static_cast<ssize_t>(size);
        }
        iovec parts[2] = {{pending_.data(), pending_.size()}, {const_cast<char*>(ptr), size}};
        const bool ok = _send_all(parts, 2);
        pending_.clear();
        return ok ? static_cast<ssize_t>(size) : -1;
    }

    // Sends what write() kept; false when the connection failed.
    bool flush() {
        if (pending_.empty()) return true;
        iovec part{pending_.data(), pending_.size()};
        const bool ok = _send_all(&part, 1);
        pending_.clear();
        return ok;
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

    // Whether bytes of a next request are already read.
    bool buffered() const { return begin_ < end_; }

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
    static constexpr std::size_t HELD_BYTES = 4096;

    bool _send_all(iovec* parts, int count) {
        while (count > 0) {
            msghdr msg{};
            msg.msg_iov = parts;
            msg.msg_iovlen = static_cast<std::size_t>(count);
            const ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) continue;
                if ((errno == EAGAIN || errno == EWOULDBLOCK) && is_writable()) continue;
                return false;
            }
            auto done = static_cast<std::size_t>(n);
            while (count > 0 && done >= parts->iov_len) {
                done -= parts->iov_len;
                ++parts;
                --count;
            }
            if (count > 0) {
                parts->iov_base = static_cast<char*>(parts->iov_base) + done;
                parts->iov_len -= done;
            }
        }
        return true;
    }

    // Whether a read would not wait: bytes were taken into the buffer, or the connection
    // ended or failed (the read then says so).
    bool _take_waiting() const {
        while (true) {
            const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, MSG_DONTWAIT);
            if (n > 0) {
                begin_ = 0;
                end_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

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
    std::string pending_;
    mutable char buffer_[16384];
    mutable std::size_t begin_ = 0, end_ = 0;
    std::string remote_ip_, local_ip_;
    int remote_port_ = 0, local_port_ = 0;
};

}  // namespace

void close_connection_after_answer() {
    t_close_after_answer = true;
}

void send_writes_at_once() {
    t_send_at_once = true;
}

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
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, INT_MAX) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(),
                                "127.0.0.1:" + std::to_string(port));
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = fd;
    port_ = ntohs(addr.sin_port);
    return port_;
}

struct HttpServer::Connection {
    explicit Connection(int socket) : fd(socket), stream(socket) {}
    const int fd;
    SocketStream stream;
    std::uint64_t id = 0;
    int served = 0;
    bool busy = false;             // a worker has it; guarded by mutex_
    Clock::time_point idle_since;  // guarded by mutex_
};

bool HttpServer::serve() {
    {
        std::lock_guard lock(mutex_);
        if (listen_fd_ < 0 || stopping_) return false;
        epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
        wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (epoll_fd_ < 0 || wake_fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "epoll");
        ::fcntl(listen_fd_, F_SETFL, ::fcntl(listen_fd_, F_GETFL) | O_NONBLOCK);
        epoll_event listen{};
        listen.events = EPOLLIN | EPOLLONESHOT;
        listen.data.u64 = LISTEN_ID;
        epoll_event wake{};
        wake.events = EPOLLIN;  // level-triggered: once written, every worker sees it
        wake.data.u64 = WAKE_ID;
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &listen);
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake);
        swept_ = Clock::now();
        accepting_ = true;
        // The library ends an answer it writes piece by piece once this is invalid again.
        svr_sock_ = listen_fd_;
        running_ = 1;
        while (running_ < KEPT_WORKERS) _spawn_locked();
        spare_wanted_ = false;
        keeper_ = std::thread([this] { _keep_spare(); });
    }
    serving_ = true;
    _work(false);
    keeper_.join();
    // Every worker ends once stopping, each after the request it serves.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
    serving_ = false;
    svr_sock_ = INVALID_SOCKET;
    std::lock_guard lock(mutex_);
    _close_idle_locked(true);
    ::close(epoll_fd_);
    ::close(wake_fd_);
    epoll_fd_ = wake_fd_ = -1;
    accepting_ = false;
    idle_.notify_all();
    return true;
}

void HttpServer::stop_serving() {
    // Answers that wait for something to send end now, not at their next wake.
    stop_source_.request_stop();
    std::unique_lock lock(mutex_);
    stopping_ = true;
    spare_cv_.notify_all();
    svr_sock_ = INVALID_SOCKET;
    // Wakes every worker; requests under way finish and their connections end after the
    // answer, idle ones end now.
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
    _close_idle_locked(true);
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }
    idle_.wait(lock, [this] { return !accepting_ && connections_.empty(); });
}

void HttpServer::_work(bool may_retire) {
    epoll_event event{};
    while (true) {
        returns_.fetch_add(1, std::memory_order_relaxed);
        waiting_.fetch_add(1);
        const int n = ::epoll_wait(epoll_fd_, &event, 1, SWEEP_MS);
        waiting_.fetch_sub(1);
        std::shared_ptr<Connection> conn;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                --running_;
                return;
            }
            const auto now = Clock::now();
            if (now - swept_ >= std::chrono::milliseconds(SWEEP_MS)) {
                swept_ = now;
                _close_idle_locked(false);
            }
            // A spare worker retires only while another waits: a worker that took an event
            // just now saw this one waiting and started none in its place.
            if (n == 0 && may_retire && running_ > KEPT_WORKERS && waiting_.load() > 0) {
                --running_;
                finished_.push_back(std::this_thread::get_id());
                return;
            }
            if (n <= 0 || event.data.u64 == WAKE_ID) continue;
            if (event.data.u64 != LISTEN_ID) {
                const auto it = connections_.find(event.data.u64);
                if (it == connections_.end()) continue;  // closed meanwhile
                conn = it->second;
                conn->busy = true;
            }
            // Another worker waits for the next event while this one is served; when none
            // does, one is started unless a worker comes back soon.
            if (waiting_.load() == 0 && !spare_wanted_) {
                spare_wanted_ = true;
                spare_cv_.notify_one();
            }
        }
        if (conn)
            _serve(conn);
        else
            _accept_all();
    }
}

void HttpServer::_keep_spare() {
    std::unique_lock lock(mutex_);
    while (true) {
        spare_cv_.wait(lock, [this] { return stopping_.load() || spare_wanted_; });
        // Busy workers that keep coming back serve short answers, and more threads would
        // only take turns on the same cores; a spare starts once none has come back for a
        // while, so every worker is likely held by a long answer.
        while (!stopping_ && waiting_.load() == 0) {
            const auto seen = returns_.load(std::memory_order_relaxed);
            spare_cv_.wait_for(lock, SPARE_DELAY, [this] { return stopping_.load(); });
            if (stopping_) return;
            if (waiting_.load() == 0 && returns_.load(std::memory_order_relaxed) == seen &&
                running_ < MAX_WORKERS) {
                _spawn_locked();
                break;
            }
        }
        if (stopping_) return;
        spare_wanted_ = false;
    }
}

void HttpServer::_spawn_locked() {
    if (stopping_) return;
    for (const auto id : finished_) {
        const auto it = std::find_if(workers_.begin(), workers_.end(),
                                     [id](const std::thread& t) { return t.get_id() == id; });
        if (it == workers_.end()) continue;
        it->join();
        workers_.erase(it);
    }
    finished_.clear();
    ++running_;
    workers_.emplace_back([this] { _work(true); });
}

void HttpServer::_accept_all() {
    while (true) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            break;  // none left waiting, or stopping
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto conn = std::make_shared<Connection>(fd);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        conn->id = next_id_++;
        conn->idle_since = Clock::now();
        connections_.emplace(conn->id, conn);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        event.data.u64 = conn->id;
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event);
    }
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    epoll_event listen{};
    listen.events = EPOLLIN | EPOLLONESHOT;
    listen.data.u64 = LISTEN_ID;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, &listen);
}

void HttpServer::_serve(const std::shared_ptr<Connection>& conn) {
    SocketStream& strm = conn->stream;
    bool keep = true;
    // The requests that came, one after another while their bytes are already read.
    do {
        t_close_after_answer = false;
        t_send_at_once = false;
        const bool last = conn->served + 1 >= KEEP_ALIVE_REQUESTS || stopping_;
        ++conn->served;
        bool closed = false;
        const bool ok =
            process_request(strm, last, closed, [&strm](httplib::Request& req) { strm.fill(req); });
        const bool sent = strm.flush();
        if (t_close_after_answer) {
            _linger(conn->fd);
            keep = false;
        } else if (!ok || !sent || closed || last) {
            keep = false;
        }
    } while (keep && strm.buffered());
    t_close_after_answer = false;
    t_send_at_once = false;
    _release(conn, keep);
}

void HttpServer::_release(const std::shared_ptr<Connection>& conn, bool keep) {
    std::lock_guard lock(mutex_);
    conn->busy = false;
    if (keep && !stopping_) {
        conn->idle_since = Clock::now();
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        event.data.u64 = conn->id;
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, conn->fd, &event);
        return;
    }
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, conn->fd, nullptr);
    ::close(conn->fd);
    connections_.erase(conn->id);
    if (connections_.empty()) idle_.notify_all();
}

void HttpServer::_close_idle_locked(bool all) {
    const auto now = Clock::now();
    for (auto it = connections_.begin(); it != connections_.end();) {
        Connection& c = *it->second;
        if (c.busy) {
            // Its worker ends it after the answer; a read that waits ends now.
            if (all) ::shutdown(c.fd, SHUT_RD);
            ++it;
        } else if (all || now - c.idle_since >= std::chrono::seconds(KEEP_ALIVE_SECONDS)) {
            if (epoll_fd_ >= 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, c.fd, nullptr);
            ::close(c.fd);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    if (connections_.empty()) idle_.notify_all();
}

void HttpServer::_linger(int fd) {
    // Closing with unread bytes would reset the connection, and a client still sending
    // its body could lose the answer. So the sending side closes first, and what still
    // comes is read and dropped until the client closes too or a short time has passed.
    ::shutdown(fd, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(LINGER_SECONDS);
    char sink[16384];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !_wait_for(fd, POLLIN, static_cast<int>(left.count()))) return;
        const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return;
    }
}

}  // namespace d73::server

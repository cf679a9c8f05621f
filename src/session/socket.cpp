/*
 * Carries a session's bytes over a TCP socket, with a time limit on connecting, reading and
 * sending. connect_to makes the connection in non-blocking mode, then sets it back to blocking for
 * send_all. read waits on the socket and on a pipe at once, so set_interrupted can end a wait from
 * another thread without touching the connection. The timeout is held twice: by the kernel for
 * sends and in timeout_us_ for reads.
 */
#include "session/socket.hpp"

#include "common/ipv4.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace d73 {
namespace {

std::string _errno_text(int err) {
    return std::strerror(err);
}

timeval _to_timeval(Seconds t) {
    double s = t.count();
    // Written as a negation so that a NaN is caught along with zero and negative values.
    if (!(s > 0)) s = 0.000001;  // zero would mean "wait forever"
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(std::floor(s));
    // 1.5 s gives 1 s and 500000 µs. The cast drops anything below a microsecond, so 0.0000004 s
    // would come out as zero; the next line raises that to 1.
    tv.tv_usec = static_cast<suseconds_t>((s - std::floor(s)) * 1e6);
    if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
    return tv;
}

sockaddr_in _resolve(const std::string& host, int port) {
    if (port < 0 || port > 65535) throw SocketError("invalid port " + std::to_string(port));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // The one reading of an address: no name look-up and no octal or short forms, so the
    // unit reached is the one the duplicate check and the settings file mean.
    const auto canonical = canonical_ipv4(host);
    if (!canonical || inet_pton(AF_INET, canonical->c_str(), &addr.sin_addr) != 1)
        throw SocketError("not a dotted IPv4 address: " + host);
    return addr;
}

}  // namespace

std::shared_ptr<Socket> Socket::connect_to(const std::string& host, int port, Seconds timeout) {
    sockaddr_in addr = _resolve(host, port);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw SocketError(_errno_text(errno));
    // The Socket owns the descriptor from here on, so the throws below close it through the
    // destructor.
    auto sock = std::make_shared<Socket>(fd);

    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // A non-blocking connect normally reports EINPROGRESS while the handshake runs; any other
        // error is final.
        if (errno != EINPROGRESS) throw SocketError(_errno_text(errno));
        pollfd p{fd, POLLOUT, 0};
        // Rounded up so that a short limit such as 0.0004 s waits 1 ms rather than 0, which would
        // not wait at all.
        int ms = static_cast<int>(std::ceil(timeout.count() * 1000.0));
        int rc;
        do {
            rc = ::poll(&p, 1, ms);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) throw SocketError("timed out");
        if (rc < 0) throw SocketError(_errno_text(errno));
        // poll() also returns when the connection was refused or failed, so only SO_ERROR tells
        // success from failure.
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) throw SocketError(_errno_text(err));
    }
    // Blocking again, because SO_SNDTIMEO limits a send only when the send may block.
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Requests are small frames each awaited by a read; coalescing them only adds delay.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return sock;
}

Socket::Socket(int fd) : fd_(fd) {
    int ends[2];
    if (::pipe(ends) != 0) throw SocketError(_errno_text(errno));
    wake_read_ = ends[0];
    wake_write_ = ends[1];
    for (int end : ends) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, fcntl(end, F_GETFL, 0) | O_NONBLOCK);
    }
}

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
}

Socket::ReadResult Socket::read(std::size_t max) {
    ReadResult result{ReadStatus::timeout, {}};
    // No timeout set yet: wait as long as it takes, as a plain blocking read would.
    const long long us = timeout_us_.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    for (;;) {
        // Worked out anew on each turn, so a signal that interrupts ppoll does not lengthen the
        // wait.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (us > 0 && left.count() <= 0) return result;
        // 2500000 µs left becomes 2 s and 500000000 ns. When no timeout is set the value is not
        // used and ppoll gets a null pointer.
        const timespec ts{static_cast<time_t>(left.count() / 1000000),
                          static_cast<long>(left.count() % 1000000) * 1000};
        const int rc = ::ppoll(p, 2, us > 0 ? &ts : nullptr, nullptr);
        if (rc == 0) return result;
        if (rc > 0) break;
        if (errno != EINTR) throw SocketError(_errno_text(errno));
    }
    // The interruption wins even when data is waiting. That data stays in the socket, and the byte
    // stays in the pipe, so further reads end at once too until set_interrupted(false) removes it.
    if (p[1].revents & POLLIN) return result;
    result.bytes.resize(max);
    ssize_t n;
    do {
        // MSG_DONTWAIT keeps the call from blocking past the deadline should the socket have
        // nothing to give after all; that case ends as a time-out below.
        n = ::recv(fd_, result.bytes.data(), max, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        result.status = ReadStatus::data;
        result.bytes.resize(static_cast<std::size_t>(n));
        return result;
    }
    result.bytes.clear();
    // Zero bytes for a max above zero means the peer has ended its side of the stream.
    if (n == 0) {
        result.status = ReadStatus::closed;
        return result;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return result;
    throw SocketError(_errno_text(errno));
}

void Socket::send_all(ByteView bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One call may take only part: if 60 of 100 bytes go, the next starts at byte 60.
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // On a blocking socket this is how an expired SO_SNDTIMEO shows. The limit holds for
            // each send call, not for the whole buffer.
            if (errno == EAGAIN || errno == EWOULDBLOCK) throw SocketError("timed out");
            throw SocketError(_errno_text(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

void Socket::set_timeout(Seconds timeout) {
    timeval tv = _to_timeval(timeout);
    if (setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        throw SocketError(_errno_text(errno));
    // Stored only after the kernel took the value, and from the rounded tv, so it is at least 1
    // µs: 0 would make read wait without limit.
    timeout_us_.store(static_cast<long long>(tv.tv_sec) * 1000000 + tv.tv_usec);
}

Seconds Socket::timeout() const {
    return Seconds(static_cast<double>(timeout_us_.load()) / 1e6);
}

void Socket::shutdown() noexcept {
    ::shutdown(fd_, SHUT_RDWR);
}

void Socket::set_interrupted(bool on) noexcept {
    std::lock_guard lock(wake_mutex_);
    // Repeated calls do nothing, so two calls with true leave one byte, and a single call with
    // false clears it.
    if (on == interrupted_) return;
    interrupted_ = on;
    char byte = 0;
    // The pipe is non-blocking and holds at most this one byte.
    if (on)
        (void)!::write(wake_write_, &byte, 1);
    else
        (void)!::read(wake_read_, &byte, 1);
}

StreamPtr connect_tcp(const std::string& host, int port, Seconds timeout) {
    return Socket::connect_to(host, port, timeout);
}

}  // namespace d73

/*
 * Plays a unit on a loopback TCP port for tests. One thread accepts a client, cuts the incoming
 * bytes into frames, records each and sends back what the responder returns for it. It serves one
 * client at a time, and a new connection replaces the old. The test's thread reads the record,
 * writes or cuts the connection through the same mutex that the serving thread takes.
 */
#include "fake_unit.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace d73::test {

// Answers a 0x27 request with the block number it asked for and 50 zero bytes. For other frames
// the result is empty, which sends no reply.
Bytes zero_block_reply(const Bytes& request) {
    if (request.size() < 7 || request[5] != 0x27) return {};
    Bytes data(51, 0);
    data[0] = request[6];
    return unit_frame(0x24, data);
}

// The length byte counts the command and the data, so data may have at most 254 bytes. The
// checksum is the XOR of the bytes before it.
Bytes unit_frame(std::uint8_t cmd, const Bytes& data) {
    Bytes f(6 + data.size());
    f[0] = 0x10;
    f[1] = 0x02;
    f[2] = 0x01;
    f[3] = 0x00;
    f[4] = static_cast<std::uint8_t>(data.size() + 1);
    f[5] = cmd;
    std::copy(data.begin(), data.end(), f.begin() + 6);
    f.push_back(0x10);
    f.push_back(0x03);
    std::uint8_t x = 0;
    for (auto b : f) x ^= b;
    f.push_back(x);
    return f;
}

// Skips bytes ahead of a 10 02 start and removes one whole frame from the buffer. An incomplete
// frame stays there until more bytes come.
std::optional<Bytes> take_frame(Bytes& buffer) {
    while (!buffer.empty() && !(buffer.size() >= 2 && buffer[0] == 0x10 && buffer[1] == 0x02)) {
        // A lone 0x10 may be the first half of a start split between two reads, so it is kept.
        if (buffer.size() == 1 && buffer[0] == 0x10) return std::nullopt;
        buffer.erase(buffer.begin());
    }
    if (buffer.size() < 5) return std::nullopt;
    // The 8 are the five bytes up to the length, the two end bytes and the checksum: length 4
    // makes a frame of 12 bytes.
    const std::size_t total = static_cast<std::size_t>(buffer[4]) + 8;
    if (buffer.size() < total) return std::nullopt;
    Bytes frame(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(total));
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(total));
    return frame;
}

FakeUnit::FakeUnit(Responder responder) : responder_(std::move(responder)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 4) != 0) {
        throw std::runtime_error("fake unit cannot listen");
    }
    // The port was left at 0 for the system to choose, so it has to be read back. The thread
    // starts last, once the socket is listening.
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { _run(); });
}

// The thread must end before the descriptors it polls are closed; its poll wakes at least every 20
// ms to see stop_.
FakeUnit::~FakeUnit() {
    stop_ = true;
    thread_.join();
    if (client_fd_ >= 0) ::close(client_fd_);
    ::close(listen_fd_);
}

std::vector<Bytes> FakeUnit::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

// The lock keeps the serving thread from closing the descriptor during the send. MSG_NOSIGNAL
// turns a vanished client into an error instead of a SIGPIPE.
void FakeUnit::write(const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    if (client_fd_ >= 0) (void)::send(client_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Only shuts the connection down: the serving thread then reads the end of the stream and closes
// the descriptor itself.
void FakeUnit::close_client() {
    std::lock_guard lock(mutex_);
    if (client_fd_ >= 0) ::shutdown(client_fd_, SHUT_RDWR);
}

void FakeUnit::_run() {
    Bytes buffer;
    while (!stop_) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {client_fd_.load(), POLLIN, 0}};
        if (::poll(fds, client_fd_ >= 0 ? 2 : 1, 20) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(mutex_);
                if (client_fd_ >= 0) ::close(client_fd_);
                client_fd_ = fd;
                // Half a frame from the old client must not be joined to the new client's first
                // bytes.
                buffer.clear();
                ++accepted_;
            }
            // fds[1] still describes the client from before the accept, so poll again first.
            continue;
        }
        if (client_fd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            std::uint8_t chunk[1024];
            ssize_t n = ::recv(client_fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                std::lock_guard lock(mutex_);
                ::close(client_fd_);
                client_fd_ = -1;
                continue;
            }
            buffer.insert(buffer.end(), chunk, chunk + n);
            _handle(buffer);
        }
    }
}

void FakeUnit::_handle(Bytes& buffer) {
    while (auto frame = take_frame(buffer)) {
        {
            // Held only for the record, because write() takes the same mutex. Recording comes
            // before the reply, so whoever has the reply can already find the request in frames().
            std::lock_guard lock(mutex_);
            frames_.push_back(*frame);
        }
        Bytes reply = responder_ ? responder_(*frame) : Bytes{};
        if (!reply.empty()) write(reply);
    }
}

}  // namespace d73::test

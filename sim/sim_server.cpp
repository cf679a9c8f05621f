/*
 * Runs the emulated unit behind a TCP listener with two threads: one accepts, the other serves the
 * current connection. Received bytes pass through a FrameReader to handle(), which logs each
 * frame, lets the Unit act on it and puts the answers into a queue sorted by due time; serve()
 * then writes whatever has come due. The Unit, the frame log and the fault settings are shared
 * with the public methods under one mutex, while the queue and the reader belong to the serving
 * thread alone.
 */
#include "sim/sim_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sim/frame_reader.hpp"
#include "sim/meter_model.hpp"

namespace d73::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The unit's own pace after a recall: it starts broadcasting late and spreads the blocks,
// so that a reader that waits before harvesting still finds them on the wire. The start
// stays clear of a receive read begun just before the reader paused it (0.7 s + 0.3 s).
constexpr double BROADCAST_START_S = 1.05;
// From the first block to the last. 32 blocks have 31 gaps, so one step is 1.5 / 31, about 48 ms,
// and block 31 is due 1.05 + 1.5 = 2.55 s after the recall at scale 1.
constexpr double BROADCAST_SPREAD_S = 1.5;
constexpr auto SPLIT_GAP = std::chrono::milliseconds(3);
// Longest sleep of the serving loop, so that it notices a stop or a changed fault soon even on a
// silent connection.
constexpr auto IDLE_POLL = std::chrono::milliseconds(20);
constexpr std::size_t FRAME_LOG_LIMIT = 100000;
// Bytes no frame of the unit starts with in a way the program could take for a reply.
constexpr std::uint8_t GARBAGE[] = {0x00, 0xFF, 0x10, 0x03, 0x55, 0xAA, 0x10};

// A floating-point duration does not convert to the clock's integer ticks by itself; the cast
// drops any fraction of a tick.
Clock::duration _seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

std::string _hex(ByteView bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string s;
    for (auto b : bytes) {
        s += DIGITS[b >> 4];
        s += DIGITS[b & 15];
    }
    return s;
}

// send() may take only part of the data, so this loops until all n bytes are handed over. False
// means the connection can no longer be written to.
bool _write_all(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        // Without MSG_NOSIGNAL, a write to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

in_addr _loopback_address(const std::string& host) {
    in_addr addr{};
    if (::inet_pton(AF_INET, host.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127)
        throw std::invalid_argument("refusing to listen on " + host +
                                    ": only 127.x.x.x addresses are allowed");
    return addr;
}

// One outgoing frame and its time. A block entry carries just the index, so a broadcast spread
// over seconds shows changes made to the memory after the recall.
struct Pending {
    Clock::time_point due;
    Bytes bytes;     // sent as is, unless block is set
    int block = -1;  // a broadcast block, taken from the memory when it goes out
};

}  // namespace

// listen_fd and running are used without the mutex and change only in start() and stop(), so those
// two must not run at the same time.
struct SimServer::Impl {
    Options options;  // faults guarded by mutex
    in_addr address{};
    mutable std::mutex mutex;
    Unit unit;
    std::vector<ReceivedFrame> frames;
    // -1 when nothing is served. serve() clears it before closing the descriptor, so
    // shut_connection() cannot hit a number the system has given out again.
    int conn_fd = -1;
    int accepted = 0;
    int port = 0;
    int listen_fd = -1;
    bool running = false;
    std::atomic<bool> stopping{false};
    std::thread accept_thread;
    std::thread conn_thread;  // touched by the accept thread, and by stop() once that is joined
    Clock::time_point born = Clock::now();
    // Not reset for a new connection: its first frame is measured against the last one of the
    // connection before.
    Clock::time_point last_arrival{};
    bool any_arrival = false;
    // Polls of block 0 still to leave unanswered: a positive value counts down, 0 answers, and a
    // negative one withholds until the next recall sets it anew.
    int withhold_polls_left = 0;
    int ignore_counted = 0;  // control commands seen by the ignore_every fault

    void accept_loop();
    void serve(int fd);
    void shut_connection();
    void handle(const Bytes& frame, Clock::time_point arrival, std::vector<Pending>& queue);
    bool write_frame(int fd, const Bytes& frame, const Faults& f);
};

// Only wakes the serving thread: after shutdown() its poll() and recv() return, and serve() closes
// the descriptor itself. Closing it here would free the number while that thread still uses it.
void SimServer::Impl::shut_connection() {
    std::lock_guard lock(mutex);
    if (conn_fd >= 0) ::shutdown(conn_fd, SHUT_RDWR);
}

void SimServer::Impl::accept_loop() {
    while (!stopping) {
        pollfd p{listen_fd, POLLIN, 0};
        // The 50 ms limit is what lets the loop see stopping, as stop() does nothing else to wake
        // it.
        if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        bool refuse;
        {
            std::lock_guard lock(mutex);
            refuse = options.faults.refuse_connections;
        }
        if (refuse) {
            linger hard{1, 0};  // reset, not an orderly close
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(fd);
            continue;
        }
        // The unit serves one control connection: the newcomer replaces the old one.
        shut_connection();
        // The old thread must be gone before the next one starts. The mutex must be free here,
        // because serve() takes it on its way out and the join would otherwise wait forever.
        if (conn_thread.joinable()) conn_thread.join();
        {
            // All three change under one lock, so client_ready() cannot combine the new descriptor
            // with the handshake of the old connection.
            std::lock_guard lock(mutex);
            conn_fd = fd;
            ++accepted;
            unit.begin_session();
        }
        conn_thread = std::thread(&Impl::serve, this, fd);
    }
}

// Garbage goes out whole ahead of the frame; only the frame is split. With pieces of 5 bytes, a
// 12-byte frame leaves as 5, 5 and 2, with a 3 ms pause between them.
bool SimServer::Impl::write_frame(int fd, const Bytes& frame, const Faults& f) {
    if (f.garbage_between_frames && !_write_all(fd, GARBAGE, sizeof GARBAGE)) return false;
    if (f.split_reply_bytes <= 0) return _write_all(fd, frame.data(), frame.size());
    const auto piece = static_cast<std::size_t>(f.split_reply_bytes);
    for (std::size_t at = 0; at < frame.size(); at += piece) {
        if (at > 0) std::this_thread::sleep_for(SPLIT_GAP);
        if (!_write_all(fd, frame.data() + at, std::min(piece, frame.size() - at))) return false;
    }
    return true;
}

// Stamps and logs the frame before any fault can drop it, so lost frames still show in frames().
// The one lock over the whole method keeps the log and the memory in step for the public methods.
void SimServer::Impl::handle(const Bytes& frame, Clock::time_point arrival,
                             std::vector<Pending>& queue) {
    std::lock_guard lock(mutex);
    Faults& f = options.faults;
    // A lost frame also moves last_arrival: with a limit of 50 ms, frames at 0, 40 and 80 ms lose
    // both the second and the third. Frames from one read share a stamp, so all but the first are
    // lost.
    const bool lost = f.lose_within_ms > 0 && any_arrival &&
                      arrival - last_arrival < std::chrono::milliseconds(f.lose_within_ms);
    last_arrival = arrival;
    any_arrival = true;
    // Erasing 50000 entries at once means the rest of the vector is shifted once per 50000 frames,
    // not with every frame at the limit.
    if (frames.size() >= FRAME_LOG_LIMIT)  // a long demo run keeps the newer half
        frames.erase(frames.begin(), frames.begin() + FRAME_LOG_LIMIT / 2);
    frames.push_back({frame, arrival, lost});
    if (options.verbose)
        std::fprintf(stderr, "RX  %s%s\n", _hex(frame).c_str(), lost ? "  (lost)" : "");
    if (lost || f.never_answer) return;

    // A copy of the whole image, so that the ignore faults can let the unit answer normally and
    // then put the memory back.
    const Bytes before = unit.memory();
    const Outcome out = unit.apply(frame);
    // The command follows 10 02, source, destination and LEN, which makes it byte 5. A shorter
    // frame counts as code 0.
    const std::uint8_t code = frame.size() > 5 ? frame[5] : 0;
    // Recall, store and the preset name are not control commands of a parameter.
    if (out.applied && code != 0x20 && code != 0x21 && code != 0x26 &&
        ((f.ignore_every > 0 && ++ignore_counted % f.ignore_every == 0) || code == f.ignore_code)) {
        // With ignore_every at 3, the third, sixth and ninth counted commands end here. The count
        // stands behind the other tests, so frames that changed nothing and the three excluded
        // codes do not advance it. The replies in out are still sent.
        unit.set_memory(before);
        frames.back().ignored = true;
        if (options.verbose) std::fprintf(stderr, "    (acknowledged, not applied)\n");
    }
    const auto due = arrival + std::chrono::milliseconds(f.reply_delay_ms);
    // upper_bound puts an entry behind those with the same due time, so frames due together leave
    // in the order they were queued, such as replies before the blocks of an immediate broadcast.
    auto enqueue = [&](Pending p) {
        auto at = std::upper_bound(queue.begin(), queue.end(), p.due,
                                   [](Clock::time_point t, const Pending& q) { return t < q.due; });
        queue.insert(at, std::move(p));
    };
    for (const auto& r : out.replies) enqueue({due, r});
    if (out.meter_request) {
        const double t = std::chrono::duration<double>(arrival - born).count();
        const Bytes data = meter_data(levels(unit.memory(), unit.aside(), t));
        enqueue({due, unit_frame(0x40, data)});
    }
    if (out.block_request >= 0) {
        if (out.block_request < 32 && ((f.unanswered_blocks >> out.block_request) & 1u)) {
            // a block the unit does not give
        } else if (out.block_request == 0 && withhold_polls_left != 0) {
            if (withhold_polls_left > 0) --withhold_polls_left;
        } else {
            // Built now, so under a reply delay it shows the memory at the time of the poll,
            // unlike a broadcast block.
            enqueue({due, unit.block_frame(out.block_request)});
        }
    }
    if (out.recalled) {
        // A new recall supersedes a broadcast still under way.
        std::erase_if(queue, [](const Pending& p) { return p.block >= 0; });
        // A recall that withholds nothing sets the poll count to 0, which also ends an endless
        // withholding left by an earlier recall.
        const bool withhold = f.withhold_block0_recalls > 0;
        if (withhold) --f.withhold_block0_recalls;
        withhold_polls_left = withhold ? f.withhold_block0_polls : 0;
        const double scale = options.time_scale;
        const auto start =
            options.immediate_broadcast ? due : due + _seconds(BROADCAST_START_S * scale);
        const auto step = options.immediate_broadcast
                              ? Clock::duration::zero()
                              : _seconds(BROADCAST_SPREAD_S * scale / (N_BLOCKS - 1));
        // Leaving a block out does not move the others: block i keeps its place at start plus i
        // steps.
        for (int i = withhold ? 1 : 0; i < N_BLOCKS; ++i)
            if (((f.unanswered_blocks >> i) & 1u) == 0) enqueue({start + step * i, {}, i});
    }
}

// Runs one connection from greeting to close. Each round sleeps until data arrives or the first
// queue entry is due, handles what was read, then writes what is due. The queue is local, so
// answers still waiting are dropped with the connection.
void SimServer::Impl::serve(int fd) {
    // Each frame is stamped when it is read, and the timing faults and the pacing checks go by
    // those stamps: a reader that waited for a core on a busy machine would read two paced
    // frames at once and stamp them alike. So it runs before ordinary threads where the system
    // allows it (it only ever waits or answers briefly), and as before where it does not.
    sched_param realtime{};
    realtime.sched_priority = 1;
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &realtime);
    // Otherwise the kernel may hold back small writes while earlier data is unacknowledged, which
    // would blur the reply times and join split pieces.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto opened = Clock::now();
    FrameReader reader;
    std::vector<Pending> queue;
    int frames_here = 0;
    {
        std::lock_guard lock(mutex);
        if (!options.faults.never_answer) {
            static constexpr std::uint8_t HELLO[] = {'D', '7', '3'};
            queue.push_back({opened + std::chrono::milliseconds(options.faults.reply_delay_ms),
                             unit_frame(0x01, HELLO)});
        }
    }
    std::uint8_t buf[4096];
    bool open = true;
    while (open && !stopping) {
        // Copied so that writing, which may block or sleep, does not hold the mutex. handle()
        // reads the live settings instead.
        Faults f;
        {
            std::lock_guard lock(mutex);
            f = options.faults;
        }
        auto now = Clock::now();
        if (f.close_after_s > 0 && now - opened >= _seconds(f.close_after_s)) break;

        auto wait = IDLE_POLL;
        if (!queue.empty()) {
            // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the entry is due.
            // An overdue entry gives a negative wait, which the clamp turns into 0.
            const auto until =
                std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - now);
            wait = std::clamp(until, std::chrono::milliseconds(0), IDLE_POLL);
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
        if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                break;
            }
            // Taken before parsing and before any wait for the mutex, since due times and
            // lose_within_ms count from it.
            const auto arrival = Clock::now();
            reader.feed(ByteView(buf, static_cast<std::size_t>(n)));
            while (auto frame = reader.next()) {
                handle(*frame, arrival, queue);
                // The frame that reaches the limit is still handled and logged, but the loop ends
                // before the writing step, so its reply is never sent.
                if (f.close_after_frames > 0 && ++frames_here >= f.close_after_frames) {
                    open = false;
                    break;
                }
            }
            if (!open) break;
        }

        // Read again: without a delay a reply is due at its arrival, which is later than the time
        // taken before the poll.
        now = Clock::now();
        while (!queue.empty() && queue.front().due <= now) {
            Pending next = std::move(queue.front());
            queue.erase(queue.begin());
            if (next.block >= 0) {
                std::lock_guard lock(mutex);
                next.bytes = unit.block_frame(next.block);
            }
            if (!write_frame(fd, next.bytes, f)) {
                open = false;
                break;
            }
        }
    }
    {
        std::lock_guard lock(mutex);
        if (conn_fd == fd) conn_fd = -1;
    }
    ::shutdown(fd, SHUT_RDWR);  // the peer sees the end even if a child process holds a copy
    ::close(fd);
}

SimServer::SimServer(Options options) : impl_(std::make_unique<Impl>()) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(options.time_scale > 0)) throw std::invalid_argument("time_scale must be above 0");
    // Host and port must be read before options is moved from.
    impl_->address = _loopback_address(options.host);
    impl_->port = options.port;
    impl_->options = std::move(options);
    start();
}

SimServer::~SimServer() {
    stop();
}

void SimServer::start() {
    Impl& s = *impl_;
    if (s.running) return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // Lets a restart bind the same port while old connections linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = s.address;
    sa.sin_port = htons(static_cast<std::uint16_t>(s.port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0) {
        // Saved first, because close() may overwrite errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("cannot listen on " + s.options.host + ":" +
                                 std::to_string(s.port) + ": " + why);
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    {
        std::lock_guard lock(s.mutex);
        // For port 0 this is the port the system chose; keeping it makes a later start() listen
        // there again.
        s.port = ntohs(sa.sin_port);
    }
    s.listen_fd = fd;
    // Must be cleared before the thread starts, or accept_loop() would end at once after an
    // earlier stop().
    s.stopping = false;
    s.running = true;
    s.accept_thread = std::thread(&Impl::accept_loop, &s);
}

// The order matters: with the accept thread joined, no new connection can appear, so the one shut
// down next is the last. The listening socket is closed only when nothing polls it any more.
void SimServer::stop() {
    Impl& s = *impl_;
    if (!s.running) return;
    s.stopping = true;
    if (s.accept_thread.joinable()) s.accept_thread.join();
    s.shut_connection();
    if (s.conn_thread.joinable()) s.conn_thread.join();
    ::close(s.listen_fd);
    s.listen_fd = -1;
    s.running = false;
}

int SimServer::port() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->port;
}

// A copy made under the lock, so the caller can walk it while the serving thread goes on logging.
std::vector<ReceivedFrame> SimServer::frames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->frames;
}

void SimServer::clear_frames() {
    std::lock_guard lock(impl_->mutex);
    impl_->frames.clear();
}

Bytes SimServer::memory() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->unit.memory();
}

void SimServer::set_memory(const Bytes& memory) {
    std::lock_guard lock(impl_->mutex);
    impl_->unit.set_memory(memory);
}

Aside SimServer::aside() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->unit.aside();
}

std::string SimServer::preset_name(int slot) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->unit.preset_name(slot);
}

void SimServer::set_preset_name(int slot, std::string_view name) {
    std::lock_guard lock(impl_->mutex);
    impl_->unit.set_preset_name(slot, name);
}

Bytes SimServer::preset_memory(int slot) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->unit.preset_memory(slot);
}

void SimServer::set_preset_memory(int slot, const Bytes& memory) {
    std::lock_guard lock(impl_->mutex);
    impl_->unit.set_preset_memory(slot, memory);
}

std::string SimServer::working_name() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->unit.working_name();
}

int SimServer::recalls() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->unit.recalls();
}

// Both tests are needed, because serve() does not reset the unit's ready flag when a connection
// ends.
bool SimServer::client_ready() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->conn_fd >= 0 && impl_->unit.ready();
}

// Restarts the ignore_every count. Polls already being withheld for an earlier recall go on being
// withheld.
void SimServer::set_faults(const Faults& faults) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.faults = faults;
    impl_->ignore_counted = 0;
}

Faults SimServer::faults() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->options.faults;
}

// Returns before the serving thread is done; client_connected() turns false once that thread
// clears conn_fd.
void SimServer::close_connection() {
    impl_->shut_connection();
}

bool SimServer::client_connected() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->conn_fd >= 0;
}

// Connections reset by refuse_connections are not counted.
int SimServer::connections_accepted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

}  // namespace d73::sim

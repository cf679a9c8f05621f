#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "fake_unit.hpp"
#include "log_capture.hpp"
#include "memory_peer.hpp"
#include "session/meters.hpp"
#include "session/supervisor.hpp"
#include "sim_fixture.hpp"

namespace d73::test {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<Clock::time_point> keepalive_times(const sim::SimServer& sim) {
    std::vector<Clock::time_point> out;
    const Bytes keepalive = build_packet(0x40);
    for (const auto& f : sim.frames())
        if (f.bytes == keepalive) out.push_back(f.at);
    return out;
}

// A meter reply with input 1 at 15849 (0 dB: 55 % of the bar) and the limiters of outputs 1
// and 8 active.
Bytes meter_reply() {
    Bytes reply(std::begin(METER_HEADER), std::end(METER_HEADER));
    Bytes data(42, 0);
    data[0] = 0xE9;
    data[1] = 0x3D;
    data[37] = 0x81;
    reply.insert(reply.end(), data.begin(), data.end());
    reply.insert(reply.end(), {0x10, 0x03, 0x00});
    return reply;
}

// The loops on a unit in memory that answers each keep-alive with a meter reply: the meters
// follow, and when the unit ends the stream the session notices and connects again.
TEST(Loops, MetersAndReconnectOnAUnitInMemory) {
    MemoryUnit unit(
        [](const Bytes& f) { return f[5] == 0x40 ? meter_reply() : zero_block_reply(f); });
    LogCapture logs;
    Running run(unit.connector());
    ASSERT_TRUE(run.dsp->connect());
    run.start();
    ASSERT_TRUE(eventually([&] { return run.dsp->state().meters.inputs[0] == 55.0; }));
    const auto m = run.dsp->state().meters;
    EXPECT_EQ(m.limactive[0], 1);
    EXPECT_EQ(m.limactive[7], 1);
    EXPECT_EQ(m.outputs[0], 0.0);

    unit.last()->close();
    ASSERT_TRUE(eventually([&] { return unit.accepted() == 2 && run.dsp->connected(); }));
    EXPECT_GE(logs.count("DSP closed connection") +
                  logs.count("Heartbeat failed \u2014 will reconnect..."),
              1);
    EXPECT_GE(logs.count("Attempting reconnect..."), 1);
    EXPECT_EQ(run.dsp->socket(), unit.last());
}

TEST(Loops, KeepAliveCadenceAndMeters) {
    sim::SimServer sim(sim_options());
    Running run(sim.port());
    ASSERT_TRUE(run.dsp->connect());
    sim.clear_frames();
    run.start();
    ASSERT_TRUE(eventually([&] { return keepalive_times(sim).size() >= 12; }));
    const auto times = keepalive_times(sim);
    const auto interval = run.dsp->timing().heartbeat_interval;
    // Each turn waits the whole interval after its work, so on average none come sooner.
    // (Single gaps jitter with the emulator's own scheduling; the span does not.)
    const auto span = times.back() - times.front();
    EXPECT_GE(span, std::chrono::duration_cast<Clock::duration>(interval * 0.95 *
                                                                double(times.size() - 1)));
    // The meter replies reach the live state's meters.
    EXPECT_TRUE(eventually([&] {
        const auto m = run.dsp->state().meters;
        for (double v : m.inputs)
            if (v != 0.0) return true;
        for (double v : m.outputs)
            if (v != 0.0) return true;
        return false;
    }));
}

// The keep-alive loop on a link of its own whose send can be held between the loop's
// decision to send and the link, as a slow thread would be: a pause taken meanwhile must
// still keep that keep-alive off the wire.
struct HeldKeepAlive {
    HeldKeepAlive() {
        link.attach(peer);
        link.ready(peer);
    }
    ~HeldKeepAlive() {
        loop.request_stop();
        release();
    }
    void start() {
        loop = std::jthread([this](std::stop_token st) { supervisor.keepalive_loop(st); });
    }
    Link::KeepAlive send(ByteView frame) {
        {
            std::unique_lock lock(mutex);
            ++arrived;
            changed.notify_all();
            changed.wait(lock, [&] { return !hold; });
        }
        const auto outcome = link.send_unless_paused(frame, {});
        std::lock_guard lock(mutex);
        outcomes.push_back(outcome);
        changed.notify_all();
        return outcome;
    }
    void release() {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    // Waits until n sends have come back from the link, with a deadline.
    bool returned(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return outcomes.size() >= n; });
    }
    bool held_at_the_link() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= 1; });
    }
    std::vector<Link::KeepAlive> results() {
        std::lock_guard lock(mutex);
        return outcomes;
    }
    std::size_t keepalives_out() const {
        const auto frames = peer->frames();
        return static_cast<std::size_t>(
            std::count(frames.begin(), frames.end(), build_packet(0x40)));
    }

    const Timing timing = Timing::real().scaled(SCALE);
    std::shared_ptr<MemoryPeer> peer = std::make_shared<MemoryPeer>(nullptr);
    Link link{timing.frame_gap, {}};
    SessionMirror mirror{"127.0.0.1"};
    Supervisor supervisor{link, mirror, timing, [this](ByteView f) { return send(f); },
                          [](const std::stop_token&) {}};
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = true;
    int arrived = 0;
    std::vector<Link::KeepAlive> outcomes;
    std::jthread loop;
};

TEST(Loops, NoKeepAliveWhileAnyPauseHolderRemains) {
    HeldKeepAlive ka;
    ka.start();
    // The loop has decided to send (nothing was paused) and is on its way to the link.
    ASSERT_TRUE(ka.held_at_the_link());
    {
        auto first = ka.link.pause_rx();
        std::optional<Link::Pause> second(ka.link.pause_rx());
        ka.release();
        ASSERT_TRUE(ka.returned(1));
        EXPECT_EQ(ka.results()[0], Link::KeepAlive::paused);
        EXPECT_EQ(ka.keepalives_out(), 0u);

        second.reset();  // one holder ending does not reopen the link
        ASSERT_TRUE(ka.returned(4));
        for (auto outcome : ka.results()) EXPECT_EQ(outcome, Link::KeepAlive::paused);
        EXPECT_EQ(ka.keepalives_out(), 0u);
    }
    EXPECT_TRUE(eventually([&] {
        const auto r = ka.results();
        return std::count(r.begin(), r.end(), Link::KeepAlive::sent) >= 1;
    }));
    EXPECT_GE(ka.keepalives_out(), 1u);
}

// A keep-alive that meets a new handshake holding commands back (it readies a new stream)
// tried nothing: the stream stays, and no loss is counted against the unit.
TEST(Loops, AKeepAliveRefusedWhileCommandsAreHeldIsNoFailure) {
    HeldKeepAlive ka;
    ka.start();
    ASSERT_TRUE(ka.held_at_the_link());
    ka.link.hold_commands();
    ka.release();
    // The loop's next turn came back, so it has acted on the first.
    ASSERT_TRUE(ka.returned(2));
    EXPECT_EQ(ka.results()[0], Link::KeepAlive::refused);
    EXPECT_EQ(ka.link.stream(), ka.peer);
    EXPECT_TRUE(ka.link.connected());
    ka.peer->set_timeout(Seconds(0.001));
    EXPECT_EQ(ka.peer->read(512).status, Stream::ReadStatus::timeout) << "the stream was shut";
    // The handshake's end takes keep-alives again.
    ka.link.ready(ka.peer);
    EXPECT_TRUE(eventually([&] { return ka.keepalives_out() >= 1; }));
}

// A stream whose writes wait at a gate, as a slow socket would.
class GatedStream final : public Stream {
  public:
    explicit GatedStream(std::shared_ptr<MemoryPeer> inner) : inner_(std::move(inner)) {}
    ReadResult read(std::size_t max) override { return inner_->read(max); }
    void send_all(ByteView bytes) override {
        std::unique_lock lock(mutex_);
        writing_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
        inner_->send_all(bytes);
        writing_ = false;
    }
    void set_timeout(Seconds timeout) override { inner_->set_timeout(timeout); }
    Seconds timeout() const override { return inner_->timeout(); }
    void shutdown() noexcept override { inner_->shutdown(); }
    void set_interrupted(bool on) noexcept override { inner_->set_interrupted(on); }

    bool wait_writing() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return writing_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool writing() {
        std::lock_guard lock(mutex_);
        return writing_;
    }

  private:
    std::shared_ptr<MemoryPeer> inner_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool writing_ = false;
    bool open_ = false;
};

// A keep-alive already writing when a pause is taken: the pause returns only after that
// write has ended, so a task that pauses never shares the wire with a keep-alive.
TEST(Loops, APauseWaitsForAKeepAliveBeingWritten) {
    auto peer = std::make_shared<MemoryPeer>(nullptr);
    auto gated = std::make_shared<GatedStream>(peer);
    Link link(Seconds(0), {});
    link.attach(gated);
    link.ready(gated);
    std::jthread keepalive(
        [&] { EXPECT_EQ(link.send_unless_paused(build_packet(0x40), {}), Link::KeepAlive::sent); });
    ASSERT_TRUE(gated->wait_writing());
    std::atomic<bool> overlapped{false};
    std::atomic<bool> returned{false};
    std::jthread pauser([&] {
        auto pause = link.pause_rx();
        overlapped = gated->writing();
        returned = true;
    });
    // A thread blocked on a lock leaves no mark: give the pause a fair chance to return
    // early (it does at once when taken without the link's lock), then let the write end.
    eventually([&] { return returned.load(); }, 0.3);
    gated->open();
    keepalive.join();
    pauser.join();
    EXPECT_FALSE(overlapped) << "the pause returned while a keep-alive was being written";
    EXPECT_EQ(peer->frames().size(), 1u);
}

// A pause taken while the receive loop waits in a read cuts that read short and returns
// only once the loop has let go: every byte from then on reaches the task that paused.
TEST(Loops, APauseTakesTheStreamFromAReceiveLoopWaitingInARead) {
    MemoryUnit unit([](const Bytes& f) { return zero_block_reply(f); });
    Running run(unit.connector());
    ASSERT_TRUE(run.dsp->connect());
    const auto peer = unit.last();
    // Longer than the test: a read that nobody cuts short is still waiting at the end.
    peer->set_timeout(Seconds(60));
    run.receiver = std::jthread([&](std::stop_token st) { run.dsp->receive_loop(st); });
    ASSERT_TRUE(peer->reader_waiting());
    {
        auto pause = run.dsp->pause_rx();
        EXPECT_EQ(peer->readers(), 0) << "the receive loop still waits in its read";
        peer->push(meter_reply());
        const auto r = peer->read(512);
        EXPECT_EQ(r.bytes, meter_reply()) << "the bytes went to the receive loop";
    }
    EXPECT_EQ(run.dsp->state().meters.inputs[0], 0.0);
    // The loop reads again after the pause, and its reads are no longer cut short.
    ASSERT_TRUE(peer->reader_waiting());
    peer->push(meter_reply());
    EXPECT_TRUE(eventually([&] { return run.dsp->state().meters.inputs[0] == 55.0; }));
    run.dsp->disconnect();  // ends the loop's long read
}

// The whole session: a refresh holds the pause for all its requests, so on the wire no
// keep-alive sits between its first request and its last.
TEST(Loops, NoKeepAliveGoesOutDuringARefresh) {
    sim::SimServer sim(sim_options());
    Running run(sim.port());
    ASSERT_TRUE(run.dsp->connect());
    run.start();
    ASSERT_TRUE(eventually([&] { return keepalive_times(sim).size() >= 2; }));
    sim.clear_frames();
    ASSERT_TRUE(run.dsp->refresh_state());
    const Bytes keepalive = build_packet(0x40);
    const auto frames = sim.frames();
    auto is_refresh = [](const sim::ReceivedFrame& f) {
        return f.bytes[5] == 0x56 || f.bytes[5] == 0x27;
    };
    const auto first = std::find_if(frames.begin(), frames.end(), is_refresh);
    const auto last = std::find_if(frames.rbegin(), frames.rend(), is_refresh).base();
    ASSERT_NE(first, frames.end());
    EXPECT_EQ(std::count_if(first, last, [&](const auto& f) { return f.bytes == keepalive; }), 0);
    EXPECT_TRUE(eventually([&] {
        return keepalive_times(sim).size() >= 1 && keepalive_times(sim).back() > last[-1].at;
    }));
}

TEST(Loops, ReconnectsAfterTheUnitClosesTheConnection) {
    sim::SimServer sim(sim_options());
    LogCapture logs;
    Running run(sim.port());
    ASSERT_TRUE(run.dsp->connect());
    run.start();
    ASSERT_TRUE(eventually([&] { return keepalive_times(sim).size() >= 2; }));
    sim.close_connection();
    ASSERT_TRUE(eventually([&] { return logs.count("DSP closed connection") >= 1; }));
    ASSERT_TRUE(
        eventually([&] { return sim.connections_accepted() == 2 && run.dsp->connected(); }, 20));
    EXPECT_EQ(logs.count("DSP closed connection"), 1);
    EXPECT_GE(logs.count("Attempting reconnect..."), 1);
    EXPECT_TRUE(run.dsp->state().connected);
}

TEST(Loops, HandshakeWhileConnectedIsNotMistakenForTheUnitClosing) {
    sim::SimServer sim(sim_options());
    LogCapture logs;
    Running run(sim.port());
    ASSERT_TRUE(run.dsp->connect());
    run.start();
    ASSERT_TRUE(eventually([&] { return keepalive_times(sim).size() >= 2; }));
    // The receive loop is likely blocked reading the socket this handshake replaces.
    EXPECT_TRUE(run.dsp->connect());
    EXPECT_TRUE(run.dsp->connected());
    EXPECT_EQ(logs.count("DSP closed connection"), 0);
    EXPECT_EQ(logs.count("Attempting reconnect..."), 0);
}

TEST(Loops, KeepsTryingWhileRefusedThenConnects) {
    sim::SimServer sim(sim_options());
    LogCapture logs;
    Running run(sim.port());
    ASSERT_TRUE(run.dsp->connect());
    auto faults = sim.faults();
    faults.refuse_connections = true;
    sim.set_faults(faults);
    run.start();
    sim.close_connection();
    // Each refused attempt fails its handshake; the loop tries again every interval.
    ASSERT_TRUE(eventually([&] { return logs.count_prefix("Connection failed: ") >= 3; }, 20));
    EXPECT_FALSE(run.dsp->connected());
    faults.refuse_connections = false;
    sim.set_faults(faults);
    ASSERT_TRUE(eventually([&] { return run.dsp->connected(); }, 20));
    EXPECT_GE(logs.count("Attempting reconnect..."), 3);
}

TEST(Loops, FailedKeepAliveDropsTheConnection) {
    sim::SimServer sim(sim_options());
    LogCapture logs;
    Running run(sim.port());
    ASSERT_TRUE(run.dsp->connect());
    // The unit goes away without the receive loop noticing: only the keep-alive can tell.
    sim.stop();
    run.heartbeat = std::jthread([&](std::stop_token st) { run.dsp->heartbeat_loop(st); });
    ASSERT_TRUE(eventually(
        [&] { return logs.count("Heartbeat failed \u2014 will reconnect...") >= 1; }, 20));
    EXPECT_GE(logs.count_prefix("Send failed: "), 1);
    EXPECT_TRUE(eventually([&] { return logs.count("Attempting reconnect...") >= 1; }));
}

TEST(Loops, ReconnectUsesTheAddressCurrentAtThatMoment) {
    sim::SimServer first(sim_options());
    sim::SimServer second(sim_options());
    LogCapture logs;
    auto address = std::make_shared<UnitAddress>("127.0.0.1", first.port());
    DSPConnection dsp(address, Timing::real().scaled(SCALE));
    ASSERT_TRUE(dsp.connect());
    address->set_port(second.port());
    ASSERT_TRUE(dsp.reconnect());
    EXPECT_EQ(second.connections_accepted(), 1);
    EXPECT_FALSE(dsp.rx_paused());
    address->set_port(unused_port());
    EXPECT_FALSE(dsp.reconnect());
    EXPECT_FALSE(dsp.connected());
}

}  // namespace
}  // namespace d73::test

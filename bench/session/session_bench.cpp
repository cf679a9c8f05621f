// Session costs: the handshake's overhead above its fixed pacing, the meter decode that
// runs on every received chunk, the decode of a whole image, the mirror's work on every
// command, a command's way to the unit with and without the frame gap, and the safety net's
// reads: a verify against a refresh, and the check after a burst of edits.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "common/log.hpp"
#include "protocol/command_codes.hpp"
#include "protocol/commands.hpp"
#include "prs/layout.hpp"
#include "prs/live_preset.hpp"
#include "prs/page_preset.hpp"
#include "session/dsp_connection.hpp"
#include "session/expected.hpp"
#include "session/frame_effect.hpp"
#include "session/meters.hpp"
#include "session/state_image.hpp"
#include "sim/sim_server.hpp"

namespace {

using namespace d73;

// The fixed waits of one handshake against a prompt unit: the first drain's quiet read,
// then for each of the 69 requests its wait and one quiet read.
double handshake_floor(const Timing& t) {
    const double quiet = t.handshake_read_timeout.count();
    return quiet + 68 * (t.request_wait.count() + quiet) + t.ready_wait.count() + quiet;
}

void BM_HandshakeOverhead(benchmark::State& state) {
    log::set_sink([](log::Level, std::string_view) {});
    sim::Options options;
    options.immediate_broadcast = true;
    sim::SimServer sim(options);
    const double scale = static_cast<double>(state.range(0)) / 100.0;
    const Timing timing = Timing::real().scaled(scale);
    for (auto _ : state) {
        DSPConnection dsp(std::make_shared<UnitAddress>("127.0.0.1", sim.port()), timing);
        const auto start = std::chrono::steady_clock::now();
        if (!dsp.connect()) state.SkipWithError("handshake failed");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.counters["overhead_s"] = took.count() - handshake_floor(timing);
    }
    log::set_sink({});
}
// 100 = real timing (about 25 s per run); 10 = the tests' scaled timing.
BENCHMARK(BM_HandshakeOverhead)
    ->Arg(100)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_ParseMeters(benchmark::State& state) {
    Bytes buffer(512, 0x55);
    const std::uint8_t header[6] = {0x10, 0x02, 0x01, 0x00, 0x2B, 0x40};
    std::copy(std::begin(header), std::end(header), buffer.begin() + 400);
    for (auto _ : state) benchmark::DoNotOptimize(parse_meters(buffer));
}
BENCHMARK(BM_ParseMeters);

void BM_DecodeImage(benchmark::State& state) {
    log::set_sink([](log::Level, std::string_view) {});
    StateImage image{};
    for (std::size_t k = 0; k < image.size(); ++k)
        image[k] = static_cast<std::uint8_t>(0x41 + k % 26);
    LiveState live = default_state("127.0.0.1");
    for (auto _ : state) {
        parse_names(image, live);
        parse_params(image, live);
        benchmark::DoNotOptimize(live);
    }
    log::set_sink({});
}
BENCHMARK(BM_DecodeImage);

// What every command that changes a setting costs beyond its write: the frame applied to
// the image. The live preset is decoded again only when it is next read.
void BM_MirrorCommand(benchmark::State& state) {
    StateImage image{};
    for (std::size_t k = 0; k < image.size(); ++k)
        image[k] = static_cast<std::uint8_t>(0x41 + k % 26);
    const Bytes frame = frames::set_gain(5, -6.0);
    for (auto _ : state) {
        apply_frame(image, frame);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_MirrorCommand);

// What a sent frame costs once it left: the bits it set, kept for the check after edits.
// It runs under the link's lock, so the next frame waits for it.
void BM_RecordSent(benchmark::State& state) {
    StateImage image{};
    for (std::size_t k = 0; k < image.size(); ++k)
        image[k] = static_cast<std::uint8_t>(0x41 + k % 26);
    const Bytes frame = frames::set_gain(5, -6.0);
    ExpectedValues expected;
    for (auto _ : state) benchmark::DoNotOptimize(expected.record(frame, image));
}
BENCHMARK(BM_RecordSent)->Unit(benchmark::kMicrosecond);

// The read after a change: the whole image into the page's preset shape.
void BM_LivePresetDecode(benchmark::State& state) {
    StateImage image{};
    for (std::size_t k = 0; k < image.size(); ++k)
        image[k] = static_cast<std::uint8_t>(0x41 + k % 26);
    for (auto _ : state) benchmark::DoNotOptimize(ui_preset(decode_preset(image), ""));
}
BENCHMARK(BM_LivePresetDecode)->Unit(benchmark::kMicrosecond);

// From set_gain to the frame's arrival at the emulator. range(0): the frame gap in ms
// (0 as before pacing, 30 as the unit needs); range(1): 1 when another command went out
// just before, 0 when the link was idle. The keep-alive loop does not run.
void BM_ControlLatency(benchmark::State& state) {
    log::set_sink([](log::Level, std::string_view) {});
    sim::Options options;
    options.immediate_broadcast = true;
    options.time_scale = 0.1;
    sim::SimServer sim(options);
    Timing timing = Timing::real().scaled(0.1);
    timing.frame_gap = std::chrono::milliseconds(state.range(0));
    DSPConnection dsp(std::make_shared<UnitAddress>("127.0.0.1", sim.port()), timing);
    if (!dsp.connect()) state.SkipWithError("handshake failed");
    const bool busy = state.range(1) != 0;
    const auto arrived = [&](std::size_t n) {
        while (sim.frames().size() < n) std::this_thread::sleep_for(std::chrono::microseconds(50));
        return sim.frames()[n - 1].at;
    };
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        sim.clear_frames();
        if (busy) dsp.set_mute(4, false);
        const auto start = std::chrono::steady_clock::now();
        dsp.set_gain(0, -6.0);
        const std::chrono::duration<double> took = arrived(busy ? 2 : 1) - start;
        state.SetIterationTime(took.count());
    }
    log::set_sink({});
}
BENCHMARK(BM_ControlLatency)
    ->ArgsProduct({{0, 30}, {0, 1}})
    ->ArgNames({"gap_ms", "after_frame"})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;
using Secs = std::chrono::duration<double>;

// A session at real timing against the emulator at real timing, with its receive and
// keep-alive loops running as in the programs. The handshake takes about 25 s.
struct RealSession {
    sim::SimServer sim;
    DSPConnection dsp;
    std::jthread receive;
    std::jthread heartbeat;

    explicit RealSession(sim::Options options)
        : sim(options),
          dsp(std::make_shared<UnitAddress>("127.0.0.1", sim.port()), Timing::real()) {}
    bool start() {
        if (!dsp.connect()) return false;
        receive = std::jthread([this](std::stop_token stop) { dsp.receive_loop(stop); });
        heartbeat = std::jthread([this](std::stop_token stop) { dsp.heartbeat_loop(stop); });
        return true;
    }
};

// A verify of the whole unit against a refresh, in turns on one connection. Eight gains
// were sent and the unit ignored them, so the verify's comparison has differences to list.
// The iteration time is the verify's; the counters hold both and their ratio.
void BM_VerifyAgainstRefresh(benchmark::State& state) {
    log::set_sink([](log::Level, std::string_view) {});
    sim::Options options;
    options.faults.ignore_code = cmd::GAIN;
    RealSession s(options);
    if (!s.start()) state.SkipWithError("handshake failed");
    for (long long ch = 0; ch < 8; ++ch) s.dsp.set_gain(ch, -7.5);
    double refresh_total = 0, verify_total = 0;
    std::size_t listed = 0;
    bool verify_first = false;
    for (auto _ : state) {
        double refresh = 0, verify = 0;
        const auto timed_refresh = [&] {
            const auto start = Clock::now();
            if (!s.dsp.refresh_state()) state.SkipWithError("refresh failed");
            refresh = Secs(Clock::now() - start).count();
        };
        const auto timed_verify = [&] {
            const auto start = Clock::now();
            const auto found = s.dsp.verify();
            verify = Secs(Clock::now() - start).count();
            if (!found)
                state.SkipWithError("verify failed");
            else
                listed = found->size();
        };
        // In turns, so that a drift of the machine's speed weighs on both alike.
        if (verify_first) timed_verify();
        timed_refresh();
        if (!verify_first) timed_verify();
        verify_first = !verify_first;
        refresh_total += refresh;
        verify_total += verify;
        state.SetIterationTime(verify);
    }
    state.counters["refresh_s"] =
        benchmark::Counter(refresh_total, benchmark::Counter::kAvgIterations);
    state.counters["verify_s"] =
        benchmark::Counter(verify_total, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = refresh_total > 0 ? verify_total / refresh_total : 0;
    state.counters["differences"] = static_cast<double>(listed);
    log::set_sink({});
}
BENCHMARK(BM_VerifyAgainstRefresh)->Iterations(6)->UseManualTime()->Unit(benchmark::kSecond);

// The check after edits: a burst of edits on input 4, then the time from the burst's last
// frame leaving to the check's answer. range(0), the burst: 0 one gain; 1 ten gains at the
// frame gap; 2 every setting of the channel (gain, delay, each EQ band, gate, compressor),
// which spans several state blocks. range(1) = 1: the unit ignores gains, the answer is the
// listed difference (what the page shows); 0: the unit takes every edit, the answer is the
// check's end ("State check: ...").
void BM_EditCheckAnswer(benchmark::State& state) {
    std::atomic<Clock::rep> checked{0};
    log::set_sink([&](log::Level, std::string_view line) {
        if (line.starts_with("State check:"))
            checked.store(Clock::now().time_since_epoch().count());
    });
    const bool ignored = state.range(1) != 0;
    sim::Options options;
    if (ignored) options.faults.ignore_code = cmd::GAIN;
    RealSession s(options);
    if (!s.start()) state.SkipWithError("handshake failed");
    s.dsp.set_check_after_edits(true);
    const auto answered = [&] {
        return ignored ? !s.dsp.verify_listed().empty() : checked.load() != 0;
    };
    constexpr long long CH = 3;
    const auto burst = [&](int n) {
        const double v = -0.5 * (n % 4 + 1);  // never the unit's 0 dB, never the last burst's
        switch (state.range(0)) {
            case 0:
                s.dsp.set_gain(CH, v);
                break;
            case 1:
                for (int k = 0; k < 10; ++k) s.dsp.set_gain(CH, v - k);
                break;
            default:
                s.dsp.set_delay(CH, 1.0 - v);
                for (long long band = 0; band < static_cast<long long>(EQ_BANDS_IN); ++band)
                    s.dsp.set_eq(CH, band, v, 1000.0 + 100.0 * static_cast<double>(band), 1.4, 0,
                                 false);
                s.dsp.set_gate(CH, 5.0, 100.0, 10.0, -60.0 + v);
                s.dsp.set_compressor(CH, 2, 10.0, 100.0, -10.0 + v);
                s.dsp.set_gain(CH, v);
        }
    };
    double slowest = 0;
    int n = 0;
    for (auto _ : state) {
        s.dsp.dismiss_verify(std::nullopt);
        checked.store(0);
        burst(++n);
        const auto end = Clock::now();
        const auto deadline = end + std::chrono::seconds(10);
        while (!answered() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double took = Secs(Clock::now() - end).count();
        if (!answered()) state.SkipWithError("no answer within 10 s");
        slowest = std::max(slowest, took);
        state.SetIterationTime(took);
        // The next burst starts after this check is over.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    state.counters["slowest_s"] = slowest;
    s.dsp.set_check_after_edits(false);
    log::set_sink({});
}
BENCHMARK(BM_EditCheckAnswer)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"burst", "ignored"})
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

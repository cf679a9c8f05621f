// Session costs: the handshake's overhead above its fixed pacing, the meter decode that
// runs on every received chunk, the decode of a whole image, the mirror's work on every
// command, and a command's way to the unit with and without the frame gap.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "common/log.hpp"
#include "session/dsp_connection.hpp"
#include "protocol/commands.hpp"
#include "session/meters.hpp"
#include "session/frame_effect.hpp"
#include "session/state_image.hpp"
#include "prs/live_preset.hpp"
#include "prs/ui_preset.hpp"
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
BENCHMARK(BM_HandshakeOverhead)->Arg(100)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
    for (std::size_t k = 0; k < image.size(); ++k) image[k] = static_cast<std::uint8_t>(0x41 + k % 26);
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
    for (std::size_t k = 0; k < image.size(); ++k) image[k] = static_cast<std::uint8_t>(0x41 + k % 26);
    const Bytes frame = frames::set_gain(5, -6.0);
    for (auto _ : state) {
        apply_frame(image, frame);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_MirrorCommand);

// The read after a change: the whole image into the page's preset shape.
void BM_LivePresetDecode(benchmark::State& state) {
    StateImage image{};
    for (std::size_t k = 0; k < image.size(); ++k) image[k] = static_cast<std::uint8_t>(0x41 + k % 26);
    for (auto _ : state) benchmark::DoNotOptimize(prs_to_ui(decode_dump_to_state(image)));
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

}  // namespace

BENCHMARK_MAIN();

// Session costs: the handshake's overhead above its fixed pacing, the meter decode that
// runs on every received chunk, and the decode of a whole image.

#include <benchmark/benchmark.h>

#include <chrono>

#include "common/log.hpp"
#include "session/dsp_connection.hpp"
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
BENCHMARK(BM_HandshakeOverhead)->Arg(100)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ParseMeters(benchmark::State& state) {
    Bytes buffer(512, 0x55);
    const std::uint8_t header[6] = {0x10, 0x02, 0x01, 0x00, 0x2B, 0x40};
    std::copy(std::begin(header), std::end(header), buffer.begin() + 400);
    for (auto _ : state) benchmark::DoNotOptimize(_parse_meters(buffer));
}
BENCHMARK(BM_ParseMeters);

void BM_DecodeImage(benchmark::State& state) {
    log::set_sink([](log::Level, std::string_view) {});
    StateImage image{};
    for (std::size_t k = 0; k < image.size(); ++k) image[k] = static_cast<std::uint8_t>(0x41 + k % 26);
    LiveState live = _default_state("127.0.0.1");
    for (auto _ : state) {
        _parse_names(image, live);
        _parse_params(image, live);
        benchmark::DoNotOptimize(live);
    }
    log::set_sink({});
}
BENCHMARK(BM_DecodeImage);

}  // namespace

BENCHMARK_MAIN();

// Costs of the pure protocol layer: framing, the reply searches over a full receive
// buffer, and the value encoders.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "protocol/commands.hpp"
#include "protocol/encodings.hpp"
#include "protocol/frame.hpp"

namespace {

using namespace d73;

constexpr std::size_t RX_BUFFER = 512;  // what the receive loop keeps

void BM_BuildPacket(benchmark::State& state) {
    std::vector<long long> data(static_cast<std::size_t>(state.range(0)), 0x10);
    for (auto _ : state) benchmark::DoNotOptimize(build_packet(0x33, data));
}
BENCHMARK(BM_BuildPacket)->Arg(0)->Arg(9)->Arg(254);

void BM_CommandFrame(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames::set_eq(4, 2, -3.0, 1000, 0.7, 0, false));
        benchmark::DoNotOptimize(frames::set_compressor(1, 9, 5, 200, -20, 3, 0));
    }
}
BENCHMARK(BM_CommandFrame);

// A buffer of keep-alive echoes and noise with the wanted frame at its very end: the
// searches' worst case.
Bytes _buffer_ending_with(const Bytes& tail) {
    Bytes run;
    const Bytes filler = {0x10, 0x02, 0x01, 0x00, 0x01, 0x13, 0x10, 0x03, 0x11};
    while (run.size() + filler.size() + tail.size() <= RX_BUFFER) {
        run.insert(run.end(), filler.begin(), filler.end());
    }
    run.resize(RX_BUFFER - tail.size(), 0x00);
    run.insert(run.end(), tail.begin(), tail.end());
    return run;
}

Bytes _with_header(const std::uint8_t (&header)[6], std::size_t payload) {
    Bytes f(header, header + 6);
    f.insert(f.end(), payload, 0x5A);
    f.insert(f.end(), {0x10, 0x03, 0x00});
    return f;
}

// A reply frame sized once: growing a short vector by a run trips a false array-bounds
// warning of GCC 12 at -O3.
Bytes _reply(std::initializer_list<std::uint8_t> head, std::size_t payload, std::uint8_t fill) {
    Bytes f(head.size() + payload + 3, fill);
    std::copy(head.begin(), head.end(), f.begin());
    const std::uint8_t tail[] = {0x10, 0x03, 0x00};
    std::copy(std::begin(tail), std::end(tail), f.end() - 3);
    return f;
}

void BM_FindNameReply(benchmark::State& state) {
    const Bytes reply = _reply({0x10, 0x02, 0x01, 0x00, 0x10, 0x29, 0x07}, 14, 'A');
    const Bytes run = _buffer_ending_with(reply);
    for (auto _ : state) benchmark::DoNotOptimize(find_name_reply(run, 7));
}
BENCHMARK(BM_FindNameReply);

void BM_FindBlockReply(benchmark::State& state) {
    const Bytes reply = _reply({0x10, 0x02, 0x01, 0x00, 0x34, 0x24, 0x09}, STATE_BLOCK_LEN, 0x42);
    const Bytes run = _buffer_ending_with(reply);
    for (auto _ : state) benchmark::DoNotOptimize(find_block_reply(run, 9));
}
BENCHMARK(BM_FindBlockReply);

void BM_FindBroadcasts(benchmark::State& state) {
    Bytes run;
    for (int i = 0; i < 8; ++i) {
        Bytes f = _with_header(BROADCAST_HEADER, 1 + STATE_BLOCK_LEN);
        run.insert(run.end(), f.begin(), f.end());
    }
    run.resize(RX_BUFFER, 0x00);
    for (auto _ : state) benchmark::DoNotOptimize(find_broadcasts(run));
}
BENCHMARK(BM_FindBroadcasts);

void BM_FindLastMeterReply(benchmark::State& state) {
    // The newest reply sits at the start, so the backward search walks the whole buffer.
    Bytes run = _with_header(METER_HEADER, METER_DATA_LEN);
    run.resize(RX_BUFFER, 0x00);
    for (auto _ : state) benchmark::DoNotOptimize(find_last_meter_reply(run));
}
BENCHMARK(BM_FindLastMeterReply);

void BM_WireEncoders(benchmark::State& state) {
    double x = -7.25;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gain_db_to_wire(x));
        benchmark::DoNotOptimize(eq_gain_db_to_wire(x));
        benchmark::DoNotOptimize(freq_hz_to_wire(1000 + x));
        benchmark::DoNotOptimize(q_to_wire(0.7));
        benchmark::DoNotOptimize(threshold_db_to_wire(x));
        benchmark::DoNotOptimize(time_ms_to_wire(100 + x));
        benchmark::DoNotOptimize(delay_ms_to_samples(10.5));
    }
}
BENCHMARK(BM_WireEncoders);

void BM_FileEncoders(benchmark::State& state) {
    double x = -7.25;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gain_db_to_file(x));
        benchmark::DoNotOptimize(eq_gain_db_to_file(x));
        benchmark::DoNotOptimize(freq_hz_to_file(1000 + x));
        benchmark::DoNotOptimize(q_to_file(0.7));
        benchmark::DoNotOptimize(threshold_db_to_file(x));
        benchmark::DoNotOptimize(time_ms_to_file(100 + x));
    }
}
BENCHMARK(BM_FileEncoders);

// Decoders round to decimals through text, the costliest step of a state decode.
void BM_Decoders(benchmark::State& state) {
    long long raw = 220;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gain_raw_to_db(raw));
        benchmark::DoNotOptimize(gain_raw_to_db(raw));
        benchmark::DoNotOptimize(delay_samples_to_ms(raw, LIVE_DELAY_DECIMALS));
        benchmark::DoNotOptimize(freq_raw_to_hz(raw));
        benchmark::DoNotOptimize(threshold_raw_to_db(raw));
    }
}
BENCHMARK(BM_Decoders);

}  // namespace

BENCHMARK_MAIN();

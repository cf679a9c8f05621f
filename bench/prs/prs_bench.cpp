// Reading a full 67 KB preset (the typed read, and the reader's JSON record made from it)
// and printing its JSON dump; comparing two presets and printing the differences.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "prs/compare.hpp"
#include "prs/preset_record.hpp"
#include "prs/prs_parser.hpp"
#include "prs/text_forms.hpp"
#include "tools/base_preset.hpp"
#include "tools/prs_compare.hpp"

namespace {

void BM_ParseBytes(benchmark::State& state) {
    const d73::Bytes file = d73::tools::make_base_preset();
    for (auto _ : state) benchmark::DoNotOptimize(d73::parse_bytes(file, "00_base.prs"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseBytes);

void BM_ParseFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench_prs_" + std::to_string(::getpid()) + ".prs");
    const d73::Bytes file = d73::tools::make_base_preset();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    for (auto _ : state) benchmark::DoNotOptimize(d73::parse(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ParseFile);

// The seed written to a file of its own for the length of one benchmark.
struct SeedFile {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("bench_prs_seed_" + std::to_string(::getpid()) + ".prs");
    SeedFile() {
        const d73::Bytes file = d73::tools::make_base_preset();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    ~SeedFile() { std::filesystem::remove(path); }
};

void BM_ReadPreset(benchmark::State& state) {
    const SeedFile seed;
    for (auto _ : state) benchmark::DoNotOptimize(d73::read_preset(seed.path));
}
BENCHMARK(BM_ReadPreset);

void BM_PresetRecord(benchmark::State& state) {
    const auto file = d73::read_preset_bytes(d73::tools::make_base_preset(), "00_base.prs");
    for (auto _ : state) benchmark::DoNotOptimize(d73::preset_record(file));
}
BENCHMARK(BM_PresetRecord);

void BM_DumpJson(benchmark::State& state) {
    const auto record = d73::parse_bytes(d73::tools::make_base_preset(), "00_base.prs");
    for (auto _ : state) benchmark::DoNotOptimize(d73::dump_json(record));
}
BENCHMARK(BM_DumpJson);

// The seed and a copy of it: range(0) = 0 one gain changed, 1 every byte of the parameter
// memory changed (every parameter differs).
d73::Bytes changed_copy(const d73::Bytes& base, bool every) {
    d73::Bytes copy = base;
    if (!every)
        copy[176] ^= 0x01;  // input 1's gain, low byte
    else
        for (std::size_t k = 16; k < 1614; ++k) copy[k] = static_cast<std::uint8_t>(copy[k] + 1);
    return copy;
}

void BM_CompareFiles(benchmark::State& state) {
    const d73::Bytes a = d73::tools::make_base_preset();
    const d73::Bytes b = changed_copy(a, state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(d73::compare_files(a, b));
}
BENCHMARK(BM_CompareFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The tool's whole --compare, files read from disk; range(1) = 1 for --json.
void BM_CompareMain(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto pa = dir / ("bench_prs_a_" + std::to_string(::getpid()) + ".prs");
    const auto pb = dir / ("bench_prs_b_" + std::to_string(::getpid()) + ".prs");
    const d73::Bytes a = d73::tools::make_base_preset();
    const d73::Bytes b = changed_copy(a, state.range(0) != 0);
    for (const auto& [path, bytes] : {std::pair{pa, &a}, std::pair{pb, &b}}) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
    }
    for (auto _ : state) {
        std::ostringstream out, err;
        benchmark::DoNotOptimize(
            d73::tools::compare_main({pa.string(), pb.string()}, state.range(1) != 0, out, err));
    }
    std::filesystem::remove(pa);
    std::filesystem::remove(pb);
}
BENCHMARK(BM_CompareMain)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"every", "json"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

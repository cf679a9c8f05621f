// Reading a full 67 KB preset and printing its JSON dump.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "prs/prs_parser.hpp"
#include "prs/text_forms.hpp"
#include "tools/base_preset.hpp"

namespace {

void BM_ParseBytes(benchmark::State& state) {
    const d73::Bytes file = d73::tools::make_base_preset();
    for (auto _ : state) benchmark::DoNotOptimize(d73::parse_bytes(file, "00_base.prs"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseBytes);

void BM_ParseFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / ("bench_prs_" + std::to_string(::getpid()) + ".prs");
    const d73::Bytes file = d73::tools::make_base_preset();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    for (auto _ : state) benchmark::DoNotOptimize(d73::parse(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ParseFile);

void BM_DumpJson(benchmark::State& state) {
    const auto record = d73::parse_bytes(d73::tools::make_base_preset(), "00_base.prs");
    for (auto _ : state) benchmark::DoNotOptimize(d73::dump_json(record));
}
BENCHMARK(BM_DumpJson);

}  // namespace

BENCHMARK_MAIN();

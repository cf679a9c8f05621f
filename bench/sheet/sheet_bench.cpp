// Making a setup sheet: the PDF of one unit and of a show of eight, and the CSV of one.

#include <benchmark/benchmark.h>

#include "prs/prs_parser.hpp"
#include "sheet/csv.hpp"
#include "sheet/pdf.hpp"
#include "tools/base_preset.hpp"

namespace {

d73::sheet::Sheet show_of(int units) {
    const d73::PresetFile f = d73::read_preset_bytes(d73::tools::make_base_preset(), "base.prs");
    d73::sheet::Sheet sheet;
    sheet.options.show = "Bench";
    for (int u = 0; u < units; ++u)
        sheet.sections.push_back(d73::sheet::unit_section(
            "Unit " + std::to_string(u + 1), "127.0.0." + std::to_string(u + 1), true,
            f.preset_name, f.preset, d73::Unread{{"/inputs/0/gain", "/outputs/2/eq/4"}}));
    return sheet;
}

void BM_SheetPdf(benchmark::State& state) {
    // Built ahead of the loop, so reading the preset and filling the sections stay out of the
    // measured time.
    const auto sheet = show_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(d73::sheet::sheet_pdf(sheet));
}
// The argument is the number of units handed to show_of.
BENCHMARK(BM_SheetPdf)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SheetCsv(benchmark::State& state) {
    const auto sheet = show_of(1);
    for (auto _ : state) benchmark::DoNotOptimize(d73::sheet::sheet_csv(sheet));
}
BENCHMARK(BM_SheetCsv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

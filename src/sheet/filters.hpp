#pragma once
// The EQ and crossover responses a channel's plot draws: each band as the biquad the unit
// runs on its sample rate, the crossover slopes by family and order. The page draws the
// same curves (resources/page/src/filters.js); both are held to one table of cases
// (tests/cases/filter_response.json). Pure.

#include <array>
#include <optional>
#include <vector>

namespace d73::sheet {

inline constexpr double SAMPLE_RATE = 96000;
inline constexpr int RESPONSE_POINTS = 280;
inline constexpr double F_MIN = 20, F_MAX = 20000;

// b0 b1 b2 a0 a1 a2 of an EQ band of EQ type `type`.
using Biquad = std::array<double, 6>;
Biquad biquad(int type, double freq_hz, double gain_db, double q);
double biquad_db(const Biquad& co, double freq_hz);

// A band as the plot takes it; a bypassed band draws nothing.
struct BandShape {
    int type = 0;
    double freq_hz = 1000, gain_db = 0, q = 1;
    bool bypass = false;
};
// The biquad a band runs, its gain taken only by the types it shapes; none when bypassed.
std::optional<Biquad> band_biquad(const BandShape& band);
double band_db(const BandShape& band, double freq_hz);  // 0 when bypassed

// A crossover filter; `slope` counts the slope list from 0 ("BW-6" .. "LR-48").
struct FilterShape {
    bool on = false;
    double freq_hz = 1000;
    int slope = 9;
};
double xover_db(const FilterShape& filter, double freq_hz, bool high_pass);  // 0 when off

// The plot's frequencies: RESPONSE_POINTS from F_MIN to F_MAX, evenly on a log scale.
const std::vector<double>& response_axis();

}  // namespace d73::sheet

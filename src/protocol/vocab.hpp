#pragma once
// Name tables of the enumerated values and their reverse look-ups.

#include <map>
#include <string>
#include <vector>

namespace d73 {

extern const std::map<int, std::string> EQ_TYPE_NAMES;      // 0 "Peak" .. 8 "Allpass2"
extern const std::vector<std::string> XOVER_SLOPE_LIST;     // 20 names, "BW-6" .. "LR-48"
extern const std::map<int, std::string> XOVER_SLOPE_NAMES;  // 0 "off", b -> list[b-1]
extern const std::map<int, std::string> COMP_TYPE_NAMES;    // 0 "Bypass" .. 9 "10"
extern const std::map<int, std::string> COMP_RATIO_NAMES;   // 0 "1:1" .. 15 "Limit"
// The generator's sources: 0 "Analogue inputs" (off: the inputs play), 1 "Pink noise" ..
extern const std::vector<std::string> GEN_SOURCE_NAMES;

// The ratio index of "Limit": what a limiter gets when no ratio is given.
inline constexpr int COMP_RATIO_LIMIT = 15;
// A hard knee: what a compressor or a limiter gets when no knee is given.
inline constexpr int KNEE_HARD_DB = 0;
// The compressor type "Bypass": what a compressor gets when no type is given.
inline constexpr int COMP_TYPE_BYPASS = 0;
// The generator's lowest sine, 20 Hz: what it plays when no frequency is given.
inline constexpr int SINE_FREQ_LOWEST = 0;
// A crossover that lets everything through: its high-pass at 20 Hz, its low-pass at 20 kHz.
inline constexpr double XOVER_HPF_OPEN_HZ = 20.0;
inline constexpr double XOVER_LPF_OPEN_HZ = 20000.0;

// Reverse look-ups (name -> raw), one per table. A name outside a table has no entry.
extern const std::map<std::string, int> EQ_TYPE_INDEX;
extern const std::map<std::string, int> COMP_RATIO_INDEX;
extern const std::map<std::string, int> XOVER_SLOPE_INDEX;  // "off" -> 0

// The 31 third-octave centres of the generator's sine, 20 Hz (0) .. 20 kHz (30).
extern const std::vector<double> SINE_FREQS_HZ;

}  // namespace d73

#pragma once
// The raw values of the typed preset in the units people read: what the reader's record and
// the page's shape show, and what a push sends and apply_state writes back. One function per
// quantity, each the protocol's decoder (delays to 3 decimals); names and list indices as the
// record and the page give them.

#include <cstdint>
#include <map>
#include <string>

#include "prs/preset.hpp"

namespace d73 {

double gain_db_of(std::uint16_t raw);  // channel gain, mix level
double delay_ms_of(std::uint16_t samples);
double eq_gain_db_of(std::uint16_t raw);
double freq_hz_of(std::uint16_t raw);
double q_of(std::uint8_t raw);
double threshold_db_of(std::uint16_t raw);
long long time_ms_of(std::uint16_t raw);

// A raw value's name in its table, else the prefix and the number ("type9", "idx16").
std::string table_name(const std::map<int, std::string>& table, int raw, const char* prefix);
std::string eq_type_name(std::uint8_t type);
std::string comp_ratio_name(std::uint16_t ratio);
std::string slope_name(std::uint8_t slope);  // "off" for 0

// Whether a stage works: a gate whose threshold is not 0, a compressor whose ratio is not
// 1:1, a limiter below +20 dB.
bool gate_on(const Gate& gate);
bool comp_on(const Compressor& comp);
bool limiter_on(const Limiter& limiter);

// The raw value when its table names it, else 0: an EQ type, a compressor ratio.
int eq_type_index(std::uint8_t type);
int comp_ratio_index(std::uint16_t ratio);
// A crossover slope byte as the page's slope list counts it: 0-19, "LR-24" (9) when off or
// unnamed.
int slope_list_index(std::uint8_t slope);
// The slope byte a command sends: the byte when named, else 0 (off).
int slope_command_byte(std::uint8_t slope);

}  // namespace d73

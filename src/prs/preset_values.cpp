/*
 * Converts raw preset values to the units, names and indices used by both JSON forms. Conversions
 * that yield a double go through a per-thread memo, while names and indices come from the
 * vocabulary tables with a fallback for unknown raw values.
 */
#include "prs/preset_values.hpp"

#include <array>

#include "protocol/encodings.hpp"
#include "protocol/vocab.hpp"
#include "prs/layout.hpp"

namespace d73 {
namespace {

// The decoders round through text, and a preset holds few distinct raw values: each is
// decoded once per thread and remembered in a small table indexed by the raw value.
template <double (*DECODE)(long long)>
double decoded(std::uint16_t raw) {
    struct Entry {
        // No 16-bit raw value equals -1, so an unused entry never counts as a hit.
        std::int32_t raw = -1;
        double value = 0;
    };
    // Each DECODE function has its own table, and thread_local spares it a lock.
    static thread_local std::array<Entry, 256> memo{};
    // Raw 0x0118 and 0x0019 both land in slot 0x19. The full raw value is compared, so a collision
    // costs a new decode, not a wrong result.
    Entry& e = memo[(raw ^ (raw >> 8)) & 0xFF];
    if (e.raw != raw) e = {raw, DECODE(raw)};
    return e.value;
}

// Fixes the decimals so that the function fits decoded's one-argument parameter.
double preset_delay_ms(long long samples) {
    return delay_samples_to_ms(samples, PRESET_DELAY_DECIMALS);
}

template <class Map>
bool named(const Map& table, int raw) {
    return table.find(raw) != table.end();
}

}  // namespace

double gain_db_of(std::uint16_t raw) {
    return decoded<gain_raw_to_db>(raw);
}

double delay_ms_of(std::uint16_t samples) {
    return decoded<preset_delay_ms>(samples);
}

double eq_gain_db_of(std::uint16_t raw) {
    return decoded<eq_gain_raw_to_db>(raw);
}

double freq_hz_of(std::uint16_t raw) {
    return decoded<freq_raw_to_hz>(raw);
}

double q_of(std::uint8_t raw) {
    return decoded<q_raw_to_q>(raw);
}

double threshold_db_of(std::uint16_t raw) {
    return decoded<threshold_raw_to_db>(raw);
}

long long time_ms_of(std::uint16_t raw) {
    return time_raw_to_ms(raw);
}

std::string table_name(const std::map<int, std::string>& table, int raw, const char* prefix) {
    const auto it = table.find(raw);
    return it != table.end() ? it->second : prefix + std::to_string(raw);
}

std::string eq_type_name(std::uint8_t type) {
    return table_name(EQ_TYPE_NAMES, type, "type");
}

std::string comp_ratio_name(std::uint16_t ratio) {
    return table_name(COMP_RATIO_NAMES, ratio, "idx");
}

std::string slope_name(std::uint8_t slope) {
    return table_name(XOVER_SLOPE_NAMES, slope, "idx");
}

bool gate_on(const Gate& gate) {
    return gate.threshold != 0;
}

bool comp_on(const Compressor& comp) {
    return comp.ratio != 0;
}

bool limiter_on(const Limiter& limiter) {
    // 219 is on, 220 and above are off.
    return limiter.threshold < LIM_OFF_THRESH_RAW;
}

int eq_type_index(std::uint8_t type) {
    return named(EQ_TYPE_NAMES, type) ? type : 0;
}

int comp_ratio_index(std::uint16_t ratio) {
    return named(COMP_RATIO_NAMES, ratio) ? ratio : 0;
}

// Goes through the slope's name, because the list position need not equal the stored byte.
int slope_list_index(std::uint8_t slope) {
    const auto it = XOVER_SLOPE_NAMES.find(slope);
    return slope_name_to_list_index(it != XOVER_SLOPE_NAMES.end() ? it->second : "");
}

// Gives the stored byte itself, not a list position, and 0 if it has no name.
int slope_command_byte(std::uint8_t slope) {
    return named(XOVER_SLOPE_NAMES, slope) ? slope : 0;
}

}  // namespace d73

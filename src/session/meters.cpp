/*
 * Turns raw meter bytes into bar heights: received chunks collect in a bounded buffer, the newest
 * reply is picked from it, and each level goes through a table built on first use.
 */
#include "session/meters.hpp"

#include "protocol/rounding.hpp"

#include <array>

namespace d73 {
namespace {

// Straight-line interpolation between ladder steps. Raw 16001 is about 7 dB, halfway from 0 dB
// (55) to 14 dB (85), and gives 70.0.
double _pct_worked_out(long long raw) {
    const double db = (static_cast<double>(raw) - METER_V_REF) / METER_CNT_DB;
    if (db <= METER_LADDER.front().first) return 0.0;
    if (db >= METER_LADDER.back().first) return 100.0;
    for (std::size_t k = 1; k < METER_LADDER.size(); ++k) {
        const auto [d1, p1] = METER_LADDER[k];
        if (db <= d1) {
            const auto [d0, p0] = METER_LADDER[k - 1];
            return round_to(p0 + (p1 - p0) * (db - d0) / (d1 - d0), 1);
        }
    }
    return 100.0;
}

// The raw levels between the ladder's ends; outside them the bar is empty or full.
constexpr long long TABLE_FROM =
    static_cast<long long>(METER_V_REF + METER_LADDER.front().first * METER_CNT_DB) - 1;
// One count of margin at each end covers the cut to a whole number: the low end, 14872.5, becomes
// 14871, and the high end is 16284.
constexpr long long TABLE_TO =
    static_cast<long long>(METER_V_REF + METER_LADDER.back().first * METER_CNT_DB) + 1;

}  // namespace

double meter_value_to_pct(long long raw) {
    // Every unit sends its levels four times a second: each height is worked out once.
    static const auto table = [] {
        std::array<double, TABLE_TO - TABLE_FROM + 1> t{};
        for (long long r = TABLE_FROM; r <= TABLE_TO; ++r) t[r - TABLE_FROM] = _pct_worked_out(r);
        return t;
    }();
    if (raw < TABLE_FROM || raw > TABLE_TO) return _pct_worked_out(raw);
    return table[static_cast<std::size_t>(raw - TABLE_FROM)];
}

// The oldest bytes go first: 500 bytes plus a chunk of 100 leave the last 512, dropping 88.
void append_received(Bytes& buffer, ByteView chunk) {
    buffer.insert(buffer.end(), chunk.begin(), chunk.end());
    if (buffer.size() > RXBUF_KEEP) {
        buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(RXBUF_KEEP));
    }
}

std::optional<Meters> parse_meters(ByteView buffer) {
    auto data = find_last_meter_reply(buffer);
    if (!data || data->size() < METER_DATA_LEN) return std::nullopt;
    const Bytes& d = *data;
    auto level = [&](std::size_t k) {
        // Each channel takes three bytes, of which the first two are the level, low byte first:
        // 0xE9, 0x3D is 15849, or 0 dB, and shows 55.
        return meter_value_to_pct(static_cast<long long>(d[3 * k]) + 256LL * d[3 * k + 1]);
    };
    Meters m;
    for (std::size_t k = 0; k < m.inputs.size(); ++k) m.inputs[k] = level(k);
    for (std::size_t k = 0; k < m.outputs.size(); ++k) m.outputs[k] = level(k + INPUT_COUNT);
    // Bit j of byte 37 is the limiter flag of output j.
    for (std::size_t j = 0; j < m.limactive.size(); ++j) m.limactive[j] = (d[37] >> j) & 1;
    return m;
}

}  // namespace d73

/*
 * Turns buffered meter replies into bar heights: bytes are appended and trimmed, the newest reply
 * is picked out, and each raw level becomes dB and then percent along a ladder of straight
 * segments.
 */
#include "session/meters.hpp"

#include "protocol/rounding.hpp"

namespace d73 {

double meter_value_to_pct(long long raw) {
    const double db = (static_cast<double>(raw) - METER_V_REF) / METER_CNT_DB;
    if (db <= METER_LADDER.front().first) return 0.0;
    if (db >= METER_LADDER.back().first) return 100.0;
    for (std::size_t k = 1; k < METER_LADDER.size(); ++k) {
        const auto [d1, p1] = METER_LADDER[k];
        if (db <= d1) {
            const auto [d0, p0] = METER_LADDER[k - 1];
            // Raw 16066 is 217 counts above the reference, so 10 dB, between the rungs at 0 and
            // 14: 55 + 30 * 10 / 14 gives 76.4.
            return round_to(p0 + (p1 - p0) * (db - d0) / (d1 - d0), 1);
        }
    }
    return 100.0;
}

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
        // Each channel takes three bytes, of which the first two hold the level, low byte first.
        return meter_value_to_pct(static_cast<long long>(d[3 * k]) + 256LL * d[3 * k + 1]);
    };
    Meters m;
    for (std::size_t k = 0; k < m.inputs.size(); ++k) m.inputs[k] = level(k);
    for (std::size_t k = 0; k < m.outputs.size(); ++k) m.outputs[k] = level(k + INPUT_COUNT);
    // Bit j of byte 37, past the twelve triples, belongs to output j.
    for (std::size_t j = 0; j < m.limactive.size(); ++j) m.limactive[j] = (d[37] >> j) & 1;
    return m;
}

}  // namespace d73

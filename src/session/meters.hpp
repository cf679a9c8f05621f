#pragma once
// Meter replies to bar heights.

#include <array>
#include <optional>
#include <utility>

#include "protocol/frame.hpp"
#include "session/live_state.hpp"

namespace d73 {

inline constexpr int METER_V_REF = 15849;     // raw level of 0 dB
inline constexpr double METER_CNT_DB = 21.7;  // raw counts per dB
inline constexpr std::array<std::pair<double, double>, 6> METER_LADDER{
    {{-45.0, 0.0}, {-30.0, 12.0}, {-10.0, 35.0}, {0.0, 55.0}, {14.0, 85.0}, {20.0, 100.0}}};

inline constexpr std::size_t RXBUF_KEEP = 512;  // about ten meter replies

// Appends a received chunk and cuts the buffer back to its last RXBUF_KEEP bytes.
void append_received(Bytes& buffer, ByteView chunk);

// Bar height in percent, one decimal.
double meter_value_to_pct(long long raw);

// The meters of the newest complete meter reply in the buffer; none when there is none
// (or the newest has not fully arrived).
std::optional<Meters> parse_meters(ByteView buffer);

}  // namespace d73

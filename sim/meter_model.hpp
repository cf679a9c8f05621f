#pragma once
// Levels the unit reports in its meter reply: a source per input (the generator, or a
// simulated programme when the generator is off) shaped by the unit's own settings.

#include <array>
#include <cstdint>

#include "protocol/frame.hpp"
#include "sim/unit.hpp"

namespace d73::sim {

inline constexpr int METER_RAW_0DB = 15849;  // raw level of 0 dB
inline constexpr double METER_RAW_PER_DB = 21.7;
inline constexpr double SILENCE_DB = -120.0;

struct Levels {
    std::array<double, 4> inputs{};   // dB
    std::array<double, 8> outputs{};  // dB, before the limiter
    std::uint8_t limactive = 0;       // bit j: output j + 1 above its limiter threshold
};

// t is seconds on any steady clock; the programme moves with it.
Levels levels(const Bytes& memory, const Aside& aside, double t);

// The 42 data bytes of a meter reply: a u16 level and a spare byte per meter (inputs 1-4,
// outputs 1-8), a spare byte, the limiter-active mask, four spare bytes.
Bytes meter_data(const Levels& levels);

// Raw meter count for a level in dB, clamped to the u16 range.
int meter_raw(double db);

}  // namespace d73::sim

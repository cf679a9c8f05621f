/*
 * Computes what the unit's meters would show from its parameter memory, its generator setting and
 * a time. levels gives each input a source level plus its gain, then builds each output from the
 * inputs routed to it; meter_data packs the result into the bytes of a reply. Nothing is kept
 * between calls, so equal arguments give equal levels.
 */
#include "sim/meter_model.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/layout.hpp"

namespace d73::sim {

namespace L = layout;

namespace {

// Low byte first: 18 01 in memory reads as 0x0118, 280.
int _u16(const Bytes& m, std::size_t at) {
    return m[at] | (m[at + 1] << 8);
}

// Steps of 0.5 dB up to raw 80, then of 0.1 dB. The pieces meet: 80 gives -20 dB and 280 gives 0
// dB by either neighbouring formula.
double _gain_db(int raw) {
    if (raw <= 80) return -60.0 + raw * 0.5;
    if (raw <= 280) return -20.0 + (raw - 80) * 0.1;
    return (raw - 280) * 0.1;
}

// A repeatable flutter in -1..1 that changes twenty times a second.
double _flutter(double t, int channel) {
    // The floor holds the value for 50 ms: t 0.11 and 0.14 both fall in step 2. The channel is
    // mixed in so that the inputs do not flutter together.
    auto x = static_cast<std::uint32_t>(static_cast<long long>(std::floor(t * 20.0))) * 2654435761u;
    x ^= static_cast<std::uint32_t>(channel + 1) * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return static_cast<double>(x % 2001u) / 1000.0 - 1.0;
}

double _source_db(const Aside& aside, int input, double t) {
    switch (aside.generator_source) {
        case 1:
            return -20.0 + 0.8 * _flutter(t, input);  // pink noise
        case 2:
            return -17.0 + 0.8 * _flutter(t, input);  // white noise
        case 3:
            return -12.0;  // sine
        default: {
            const double two_pi = 2.0 * std::numbers::pi;
            // The input number shifts the phase of both sines, so the inputs move apart. The sum
            // stays between -28.5 and -7.5 dB.
            return -18.0 + 6.0 * std::sin(two_pi * 0.37 * t + input) +
                   3.0 * std::sin(two_pi * 1.7 * t + 2.0 * input) + 1.5 * _flutter(t, input);
        }
    }
}

}  // namespace

Levels levels(const Bytes& memory, const Aside& aside, double t) {
    Levels lv;
    const int in_mute = memory[L::IN_MUTE];
    const int out_mute = memory[L::OUT_MUTE];
    for (int i = 0; i < L::N_IN; ++i) {
        lv.inputs[i] = (in_mute >> i & 1)
                           ? SILENCE_DB
                           : _source_db(aside, i, t) + _gain_db(_u16(memory, L::gain_at(i)));
    }
    for (int j = 0; j < L::N_OUT; ++j) {
        const int ch = j + L::N_IN;
        const int routing = memory[L::area_at(ch) + L::OUT_ROUTING];
        double amplitude = 0.0;
        for (int i = 0; i < L::N_IN; ++i) {
            // Skips muted inputs, which would otherwise add a tiny amplitude and lift the output
            // off SILENCE_DB.
            if (!(routing >> i & 1) || lv.inputs[i] <= SILENCE_DB) continue;
            // Amplitudes add, not powers: two inputs at 0 dB with 0 dB mix gain give about 6 dB.
            amplitude +=
                std::pow(10.0, (lv.inputs[i] + _gain_db(_u16(memory, L::mix_at(j, i)))) / 20.0);
        }
        double db = SILENCE_DB;
        if (amplitude > 0.0 && !(out_mute >> j & 1))
            db = std::max(SILENCE_DB,
                          20.0 * std::log10(amplitude) + _gain_db(_u16(memory, L::gain_at(ch))));
        lv.outputs[j] = db;
        // Raw 180 is a threshold of 0 dB, in half-dB steps; at 220 or above the limiter is never
        // shown active.
        const int thresh_raw = _u16(memory, L::area_at(ch) + L::OUT_LIM_THRESH);
        if (thresh_raw < 220 && db > SILENCE_DB && db > (thresh_raw - 180) / 2.0)
            lv.limactive = static_cast<std::uint8_t>(lv.limactive | (1 << j));
    }
    return lv;
}

int meter_raw(double db) {
    // SILENCE_DB comes out as 13245, not 0: 15849 less 21.7 times 120.
    const double raw = std::nearbyint(METER_RAW_0DB + METER_RAW_PER_DB * db);
    return static_cast<int>(std::clamp(raw, 0.0, 65535.0));
}

Bytes meter_data(const Levels& lv) {
    Bytes d(42, 0);
    for (int k = 0; k < 12; ++k) {
        const int raw = meter_raw(k < 4 ? lv.inputs[k] : lv.outputs[k - 4]);
        d[3 * k] = static_cast<std::uint8_t>(raw & 0xFF);
        d[3 * k + 1] = static_cast<std::uint8_t>(raw >> 8);
    }
    d[37] = lv.limactive;
    return d;
}

}  // namespace d73::sim

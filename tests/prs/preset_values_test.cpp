// A preset goes to the unit and into files as the values the reader shows (dB, Hz, ms, Q),
// encoded again by the command and file encoders. For every raw value a field can hold, that
// round trip must give the raw value back wherever the encoder's range holds it.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "protocol/encodings.hpp"
#include "protocol/rounding.hpp"
#include "prs/preset_values.hpp"

namespace d73 {
namespace {

using Shown = std::function<double(long long)>;
using Encode = std::function<long long(double)>;

// The raw values 0..top whose shown value encodes to another raw value, or to none.
std::vector<long long> differing(const Shown& shown, const Encode& encode, long long top) {
    std::vector<long long> out;
    for (long long raw = 0; raw <= top; ++raw) {
        try {
            if (encode(shown(raw)) != raw) out.push_back(raw);
        } catch (const std::exception&) {
            out.push_back(raw);
        }
    }
    return out;
}

std::vector<long long> from_to(long long first, long long last) {
    std::vector<long long> out;
    for (long long raw = first; raw <= last; ++raw) out.push_back(raw);
    return out;
}

long long stored16(long long v) {
    return low16(v);
}

TEST(PresetValues, EveryRawValueComesBackThroughItsShownValue) {
    const auto u16 = [](auto decode) {
        return [decode](long long r) {
            return static_cast<double>(decode(static_cast<std::uint16_t>(r)));
        };
    };
    const struct {
        const char* what;
        long long top;
        Shown shown;
        Encode encode;
        std::vector<long long> differ;
    } rows[] = {
        // Gains and mix levels above the scale's 400 (+12 dB) go as +12 dB.
        {"gain, wire", 65535, u16(gain_db_of), gain_db_to_wire, from_to(401, 65535)},
        {"gain, file", 65535, u16(gain_db_of), gain_db_to_file, from_to(401, 65535)},
        {"delay",
         65535,
         u16(delay_ms_of),
         [](double ms) { return stored16(delay_ms_to_samples(ms)); },
         {}},
        {"EQ gain, wire", 65535, u16(eq_gain_db_of), eq_gain_db_to_wire, {}},
        {"EQ gain, file",
         65535,
         u16(eq_gain_db_of),
         [](double db) { return stored16(eq_gain_db_to_file(db)); },
         {}},
        {"Q, wire", 255, u16(q_of), q_to_wire, {}},
        {"Q, file", 255, u16(q_of), [](double q) { return q_to_file(q) & 0xFF; }, {}},
        {"threshold, wire", 65535, u16(threshold_db_of), threshold_db_to_wire, {}},
        {"threshold, file",
         65535,
         u16(threshold_db_of),
         [](double db) { return stored16(threshold_db_to_file(db)); },
         {}},
        {"time, wire", 65535, u16(time_ms_of), time_ms_to_wire, {}},
        {"time, file",
         65535,
         u16(time_ms_of),
         [](double ms) { return stored16(time_ms_to_file(ms)); },
         {}},
        // From 30696 up no finite frequency; the command side has none below 20 Hz.
        {"frequency, wire", 65535, u16(freq_hz_of), freq_hz_to_wire, from_to(30696, 65535)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(differing(r.shown, r.encode, r.top), r.differ);
    }
}

// The file side stores frequencies below 20 Hz as negative values: down to about 3.6 Hz
// (raw -74) they come back; further down the 0.1 Hz of the shown value is too coarse.
TEST(PresetValues, FrequenciesComeBackIntoFilesUpToTheFiniteTop) {
    const auto diff =
        differing([](long long r) { return freq_hz_of(static_cast<std::uint16_t>(r)); },
                  [](double hz) { return stored16(freq_hz_to_file(hz)); }, 65535);
    ASSERT_FALSE(diff.empty());
    EXPECT_EQ(diff.front(), 30696);
    EXPECT_EQ(diff.back(), 65536 - 75);
}

}  // namespace
}  // namespace d73

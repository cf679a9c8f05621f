/*
 * Applies one command frame to an in-memory image of the unit's state, so that the image follows
 * an edit without being read again. apply_frame checks channel and payload length for the command,
 * then writes payload bytes at offsets worked out from the channel's block. Edits that linked
 * channels share go through _link_group; names, routing, mix levels and link masks touch only the
 * channel named. Every check comes before the first write, so a false return leaves the image
 * unchanged.
 */
#include "session/mirror.hpp"

#include <algorithm>
#include <bit>
#include <vector>

#include "prs/layout.hpp"

namespace d73 {
namespace {

constexpr int N_IN = static_cast<int>(N_INPUTS);
constexpr int N_CH = static_cast<int>(N_INPUTS + N_OUTPUTS);

bool _is_input(int ch) { return ch < N_IN; }
int _position(int ch) { return _is_input(ch) ? ch : ch - N_IN; }

// Image offset of a device channel's block (its name) and of its parameter area.
std::size_t _block_at(int ch) {
    const auto p = static_cast<std::size_t>(_position(ch));
    // The layout constants count from a point IMAGE_SHIFT bytes before the image, so each offset
    // taken from them has to be lowered by that amount. With four inputs, channel 6 is output
    // position 2 and starts two output strides after OUTPUT_BASE.
    return (_is_input(ch) ? INPUT_BASE + INPUT_STRIDE * p : OUTPUT_BASE + OUTPUT_STRIDE * p) - IMAGE_SHIFT;
}
std::size_t _params_at(int ch) { return _block_at(ch) + NAME_LEN; }
std::size_t _params_len(int ch) { return _is_input(ch) ? IN_PARAMS_LEN : OUT_PARAMS_LEN; }
std::size_t _link_at(int ch) { return _params_at(ch) + (_is_input(ch) ? IN_LINK_OFF : OUT_LINK_OFF); }

// The word is stored low byte first, so bit 9 is bit 1 of the second byte: 00 00 with bit 9 set
// becomes 00 02. The other bits keep their values.
void _set_bit16(StateImage& image, std::size_t at, int bit, bool on) {
    unsigned word = image[at] | (static_cast<unsigned>(image[at + 1]) << 8);
    word = on ? (word | (1u << bit)) : (word & ~(1u << bit));
    image[at] = static_cast<std::uint8_t>(word & 0xFF);
    image[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

// The channels an edit of ch reaches: its link group when a mask of its block holds ch and
// at least one other channel, otherwise ch alone.
std::vector<int> _link_group(const StateImage& image, int ch) {
    const int base = _is_input(ch) ? 0 : N_IN;
    const int count = _is_input(ch) ? N_IN : static_cast<int>(N_OUTPUTS);
    // Keeps only mask bits that stand for a channel of this side: 0x0F for four inputs, 0xFF for
    // eight outputs.
    const unsigned all = (1u << count) - 1;
    const int pos = _position(ch);
    for (int p = 0; p < count; ++p) {
        // Every block of the side is searched, not just that of ch, so a group is found even when
        // only another member's block holds the mask. The first match wins. If the first output's
        // mask is 0x05, an edit of channel 6 (position 2) reaches channels 4 and 6.
        const unsigned mask = image[_link_at(base + p)] & all;
        if (std::popcount(mask) >= 2 && ((mask >> pos) & 1u)) {
            std::vector<int> group;
            for (int q = 0; q < count; ++q)
                if ((mask >> q) & 1u) group.push_back(base + q);
            return group;
        }
    }
    return {ch};
}

}  // namespace

bool apply_frame(StateImage& image, ByteView frame) {
    constexpr std::size_t HEAD = 6, TAIL = 3;  // 10 02 src dst LEN CMD ... 10 03 XOR
    if (frame.size() < HEAD + TAIL) return false;
    const std::uint8_t cmd = frame[5];
    // The payload is whatever lies between head and tail, whatever the LEN byte says. Its first
    // byte is the channel, so values start at d[1] and each need() count includes the channel
    // byte.
    const ByteView d = frame.subspan(HEAD, frame.size() - HEAD - TAIL);
    if (d.empty()) return false;
    const int ch = d[0];
    const bool channel_ok = ch < N_CH;
    const bool output_ok = ch >= N_IN && ch < N_CH;
    const bool input_ok = ch < N_IN;
    auto need = [&](std::size_t n) { return d.size() >= n; };
    auto put = [&](std::size_t at, std::size_t from, std::size_t n) {
        std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(from), n, image.begin() + static_cast<std::ptrdiff_t>(at));
    };
    auto each_member = [&](auto&& f) {
        for (int t : _link_group(image, ch)) f(t);
    };

    switch (cmd) {
    case 0x34:  // gain
        if (!channel_ok || !need(3)) return false;
        // Gain is placed by its distance from the end of the parameter area, so one constant
        // serves both sides although their areas may differ in length. Delay works the same way.
        each_member([&](int t) { put(_params_at(t) + _params_len(t) - GAIN_FROM_END, 1, 2); });
        return true;
    case 0x35:  // mute
        if (!channel_ok || !need(2)) return false;
        each_member([&](int t) {
            // All mutes of a side share one word outside the channel blocks, with the channel's
            // position as the bit number.
            _set_bit16(image, (_is_input(t) ? IN_MUTE_OFF : OUT_MUTE_OFF) - IMAGE_SHIFT, _position(t), d[1] != 0);
        });
        return true;
    case 0x36:  // polarity
        if (!channel_ok || !need(2)) return false;
        each_member([&](int t) {
            image[_params_at(t) + (_is_input(t) ? POLARITY_OFF : OUT_POLARITY_OFF)] = d[1] != 0 ? 1 : 0;
        });
        return true;
    case 0x38:  // delay
        if (!channel_ok || !need(3)) return false;
        each_member([&](int t) { put(_params_at(t) + _params_len(t) - DELAY_FROM_END, 1, 2); });
        return true;
    case 0x3A:  // routing mask, per channel
        if (!output_ok || !need(2)) return false;
        image[_params_at(ch) + OUT_ROUTING_OFF] = d[1];
        return true;
    case 0x3D:  // channel name, per channel
        if (!channel_ok || !need(1 + NAME_LEN)) return false;
        put(_block_at(ch), 1, NAME_LEN);
        return true;
    case 0x41:  // mix level, per channel
        // d[1] picks the input whose level is set and must be in range, as it becomes an offset:
        // input 3 writes 6 bytes past the start of the output's matrix.
        if (!output_ok || !need(4) || d[1] >= N_IN) return false;
        put(_params_at(ch) + OUT_MATRIX_OFF + 2 * std::size_t{d[1]}, 2, 2);
        return true;
    case 0x33: {  // EQ band with its bypass bit
        if (!channel_ok || !need(9)) return false;
        const int band = d[1];
        if (band >= static_cast<int>(_is_input(ch) ? EQ_BANDS_IN : EQ_BANDS_OUT)) return false;
        each_member([&](int t) {
            const std::size_t eq_base = _is_input(t) ? EQ_BASE_IN : EQ_BASE_OUT;
            put(_params_at(t) + eq_base + EQ_STRIDE * static_cast<std::size_t>(band), 2, EQ_STRIDE);
            // Unlike the mute word, there is one bypass word per channel, two bytes apart, and the
            // band is the bit number.
            const std::size_t word = _is_input(t) ? IN_EQ_BYPASS_OFF : OUT_EQ_BYPASS_OFF;
            _set_bit16(image, word + 2 * static_cast<std::size_t>(_position(t)) - IMAGE_SHIFT, band, d[8] != 0);
        });
        return true;
    }
    case 0x3E:  // gate: attack, release, hold, threshold
        if (!input_ok || !need(9)) return false;
        each_member([&](int t) { put(_params_at(t) + GATE_ATTACK_OFF, 1, 8); });
        return true;
    case 0x30:  // compressor: ratio through type, its fixed bytes included
        if (!input_ok || !need(15)) return false;
        // The + 1 includes the type byte itself, as the copy runs from the ratio's offset through
        // the type's.
        each_member([&](int t) { put(_params_at(t) + COMP_RATIO_OFF, 1, COMP_TYPE_OFF - COMP_RATIO_OFF + 1); });
        return true;
    case 0x32:  // high-pass
    case 0x31:  // low-pass
        if (!output_ok || !need(4)) return false;
        each_member([&](int t) {
            const bool hp = cmd == 0x32;
            put(_params_at(t) + (hp ? XOVER_HPF_FREQ_OFF : XOVER_LPF_FREQ_OFF), 1, 2);
            image[_params_at(t) + (hp ? XOVER_HPF_SLOPE_OFF : XOVER_LPF_SLOPE_OFF)] = d[3];
        });
        return true;
    case 0x3F:  // limiter: ratio, attack, release, knee, threshold
        if (!output_ok || !need(11)) return false;
        each_member([&](int t) { put(_params_at(t) + LIM_RATIO_OFF, 1, 10); });
        return true;
    case 0x3B:  // link mask
        if (!channel_ok || !need(2)) return false;
        // Only this channel's mask changes here; later edits find their group from the masks as
        // they then stand.
        image[_link_at(ch)] = d[1];
        return true;
    default:
        return false;
    }
}

}  // namespace d73

/*
 * Carries out a control frame on the state image by copying its payload to the offsets that the
 * field table gives. apply_frame cuts out the payload, takes its first byte as the channel and
 * picks a case by command code; the case checks channel and length before it writes, so a refused
 * frame changes nothing. For settings that follow a link, _link_group reads the group from the
 * image itself and the write is repeated for each member. Since link frames change what later
 * edits reach, frames have to be applied in the order they were sent.
 */
#include "session/frame_effect.hpp"

#include <algorithm>
#include <bit>
#include <vector>

#include "protocol/command_codes.hpp"
#include "prs/fields.hpp"

namespace d73 {
namespace {

// Device channels count the inputs first and the outputs after them, so N_IN is also the number of
// the first output.
constexpr int N_IN = static_cast<int>(INPUT_BLOCKS.count);
constexpr int N_CH = static_cast<int>(INPUT_BLOCKS.count + OUTPUT_BLOCKS.count);

bool _is_input(int ch) {
    return ch < N_IN;
}
// The index within the channel's own block. If there were four inputs, channel 5 would be output
// position 1.
std::size_t _position(int ch) {
    return static_cast<std::size_t>(_is_input(ch) ? ch : ch - N_IN);
}

// Image offset of device channel ch's instance of a field that inputs and outputs both have.
std::size_t _at(int ch, const Field& in, const Field& out, std::size_t item = 0) {
    return (_is_input(ch) ? in : out).of(_position(ch), item);
}
std::size_t _link_at(int ch) {
    return _at(ch, field::IN_LINK, field::OUT_LINK);
}

// The word is stored low byte first: setting bit 9 of 0x0001 gives 0x0201, stored as 0x01 and
// 0x02. The bit has to be 0 to 15, since the two stores cut off anything higher.
void _set_bit16(StateImage& image, std::size_t at, std::size_t bit, bool on) {
    unsigned word = image[at] | (static_cast<unsigned>(image[at + 1]) << 8);
    word = on ? (word | (1u << bit)) : (word & ~(1u << bit));
    image[at] = static_cast<std::uint8_t>(word & 0xFF);
    image[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

// The channels an edit of ch reaches: its link group when a mask of its block holds ch and
// at least one other channel, otherwise ch alone.
std::vector<int> _link_group(const StateImage& image, int ch) {
    const int base = _is_input(ch) ? 0 : N_IN;
    const int count = static_cast<int>(_is_input(ch) ? INPUT_BLOCKS.count : OUTPUT_BLOCKS.count);
    // Masks off bits beyond the block's last channel, so they neither count towards a group nor
    // become members.
    const unsigned all = (1u << count) - 1;
    const auto pos = _position(ch);
    // Looks at the mask of every channel in the block, not just that of ch, so a group is found
    // even if only one member's byte holds it. The first match wins. In a block of four, mask 0x05
    // and position 2 give the channels at positions 0 and 2.
    for (int p = 0; p < count; ++p) {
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

// Bytes from `first` through the last byte of `last`: one command's run of adjacent fields.
constexpr std::size_t span_len(const Field& first, const Field& last) {
    // For example, a first field at offset 10 and a last one at 16 with width 1 make a run of 7
    // bytes. Both offsets have to count from the same start.
    return last.at + last.width - first.at;
}

}  // namespace

bool apply_frame(StateImage& image, ByteView frame) {
    constexpr std::size_t HEAD = 6, TAIL = 3;  // 10 02 src dst LEN CMD ... 10 03 XOR
    if (frame.size() < HEAD + TAIL) return false;
    const std::uint8_t code = frame[5];
    // The length comes from the frame's size, not from its LEN byte: a frame of 12 bytes has 3
    // bytes of payload.
    const ByteView d = frame.subspan(HEAD, frame.size() - HEAD - TAIL);
    if (d.empty()) return false;
    const int ch = d[0];
    const bool channel_ok = ch < N_CH;
    const bool output_ok = ch >= N_IN && ch < N_CH;
    const bool input_ok = ch < N_IN;
    // Counts the channel byte as well, so need(3) means the channel and two bytes of value.
    auto need = [&](std::size_t n) { return d.size() >= n; };
    auto put = [&](std::size_t at, std::size_t from, std::size_t n) {
        std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(from), n,
                    image.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // Call only after the channel check, since _link_group uses ch to find its place in a block.
    // The group is fixed before the first write.
    auto each_member = [&](auto&& f) {
        for (int t : _link_group(image, ch)) f(t);
    };
    using namespace field;

    switch (code) {
        case cmd::GAIN:
            if (!channel_ok || !need(3)) return false;
            each_member([&](int t) { put(_at(t, IN_GAIN, OUT_GAIN), 1, 2); });
            return true;
        case cmd::MUTE:
            if (!channel_ok || !need(2)) return false;
            // The member's position is also its bit in the mute word, so each member sets its own
            // bit and leaves the others alone.
            each_member([&](int t) {
                _set_bit16(image, _at(t, IN_MUTE, OUT_MUTE), _position(t), d[1] != 0);
            });
            return true;
        case cmd::PHASE:
            if (!channel_ok || !need(2)) return false;
            each_member(
                [&](int t) { image[_at(t, IN_POLARITY, OUT_POLARITY)] = d[1] != 0 ? 1 : 0; });
            return true;
        case cmd::DELAY:
            if (!channel_ok || !need(3)) return false;
            each_member([&](int t) { put(_at(t, IN_DELAY, OUT_DELAY), 1, 2); });
            return true;
        case cmd::MATRIX:  // per channel
            if (!output_ok || !need(2)) return false;
            image[OUT_ROUTING.of(_position(ch))] = d[1];
            return true;
        case cmd::NAME:  // per channel
            if (!channel_ok || !need(1 + IN_NAME.width)) return false;
            put(_at(ch, IN_NAME, OUT_NAME), 1, IN_NAME.width);
            return true;
        case cmd::MATRIX_LEVEL:  // per channel
            // d[1] is the input whose level is set; an index past the last input would write
            // outside this output's levels.
            if (!output_ok || !need(4) || d[1] >= N_IN) return false;
            put(OUT_MIX_LEVEL.of(_position(ch), d[1]), 2, OUT_MIX_LEVEL.width);
            return true;
        case cmd::EQ: {  // the band's record, then its bypass bit
            if (!channel_ok || !need(9)) return false;
            const std::size_t band = d[1];
            // Inputs and outputs can have different numbers of bands, so the limit follows the
            // kind of channel.
            if (band >= (_is_input(ch) ? IN_EQ_GAIN : OUT_EQ_GAIN).items) return false;
            // The record's length is measured on the input fields and used for outputs too, so
            // both have to keep the same layout from gain to type. The bypass flags share one word
            // per channel, with the band as the bit number: band 3 sets or clears bit 3.
            each_member([&](int t) {
                put(_at(t, IN_EQ_GAIN, OUT_EQ_GAIN, band), 2, span_len(IN_EQ_GAIN, IN_EQ_TYPE));
                _set_bit16(image,
                           _is_input(t) ? IN_EQ_BYPASS.of(0, _position(t))
                                        : OUT_EQ_BYPASS.of(0, _position(t)),
                           band, d[8] != 0);
            });
            return true;
        }
        case cmd::GATE:  // attack, release, hold, threshold
            if (!input_ok || !need(9)) return false;
            each_member([&](int t) {
                put(IN_GATE_ATTACK.of(_position(t)), 1, span_len(IN_GATE_ATTACK, IN_GATE_THRESH));
            });
            return true;
        case cmd::COMPRESSOR:  // ratio through type, the uninterpreted bytes between included
            if (!input_ok || !need(15)) return false;
            each_member([&](int t) {
                put(IN_COMP_RATIO.of(_position(t)), 1, span_len(IN_COMP_RATIO, IN_COMP_TYPE));
            });
            return true;
        case cmd::HPF:
        case cmd::LPF:
            if (!output_ok || !need(4)) return false;
            // The frequency and the slope arrive together but are separate fields in the image,
            // hence two writes.
            each_member([&](int t) {
                const bool hp = code == cmd::HPF;
                put((hp ? OUT_HPF_FREQ : OUT_LPF_FREQ).of(_position(t)), 1, 2);
                image[(hp ? OUT_HPF_SLOPE : OUT_LPF_SLOPE).of(_position(t))] = d[3];
            });
            return true;
        case cmd::LIMITER:  // ratio, attack, release, knee, threshold
            if (!output_ok || !need(11)) return false;
            each_member([&](int t) {
                put(OUT_LIM_RATIO.of(_position(t)), 1, span_len(OUT_LIM_RATIO, OUT_LIM_THRESH));
            });
            return true;
        case cmd::LINK:
            if (!channel_ok || !need(2)) return false;
            // Only the named channel's byte changes, and no settings are copied between the
            // members here.
            image[_link_at(ch)] = d[1];
            return true;
        default:
            // touched_bits relies on this answer to report no bits for such a frame.
            return false;
    }
}

}  // namespace d73

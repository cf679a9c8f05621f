/*
 * Applies a control frame to the stored picture of the unit's memory. The command layout splits
 * the frame into slots, a table maps each slot's setting to its field for inputs and outputs, and
 * a writer stores the bytes in the form that field uses. apply_frame first checks the whole frame
 * and only then writes, so a refused frame leaves the image untouched. Channels are numbered
 * across both sides, inputs first and outputs after them.
 */
#include "session/frame_effect.hpp"

#include <algorithm>
#include <bit>
#include <vector>

#include "protocol/command_layout.hpp"
#include "prs/fields.hpp"

namespace d73 {
namespace {

constexpr int N_IN = static_cast<int>(INPUT_BLOCKS.count);
constexpr int N_CH = static_cast<int>(INPUT_BLOCKS.count + OUTPUT_BLOCKS.count);

bool _is_input(int ch) {
    return ch < N_IN;
}
// The channel's index within its own side: the first output, number N_IN, has position 0.
std::size_t _position(int ch) {
    return static_cast<std::size_t>(_is_input(ch) ? ch : ch - N_IN);
}

std::size_t _link_at(int ch) {
    return (_is_input(ch) ? field::IN_LINK : field::OUT_LINK).of(_position(ch));
}

// The word is stored low byte first. Setting bit 9 of an empty word gives 0x0200, so the second
// byte becomes 0x02. Valid bits are 0 to 15.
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
    const unsigned all = (1u << count) - 1;
    const auto pos = _position(ch);
    // The mask may sit in any block of the same side, not just in that of ch, and the first one
    // that fits wins. A mask of 0b0101 in the first input's block makes an edit of input 2 reach
    // inputs 0 and 2.
    for (int p = 0; p < count; ++p) {
        const unsigned mask = image[_link_at(base + p)] & all;
        if (std::popcount(mask) >= 2 && ((mask >> pos) & 1u)) {
            std::vector<int> group;
            for (int q = 0; q < count; ++q)
                if ((mask >> q) & 1u) group.push_back(base + q);
            return group;
        }
    }
    // Also the result when a mask names only ch itself, since a group needs two members.
    return {ch};
}

// How the memory keeps a setting: its bytes, a flag byte of 1 or 0, a bit per channel in one
// word, or a word per channel with a bit per band.
enum class Store { Bytes, Bool, ChannelBit, BandBit };

struct Place {
    const Field* in;  // null where inputs lack the setting
    const Field* out;
    Store store = Store::Bytes;
};

// Maps a setting to its field on each side and to the way it is stored. A null field means that
// side lacks the setting, which apply_frame turns into a refusal. There is no default label, so
// compilers that warn about unhandled enum values can point out a new setting.
constexpr Place _place(layout::Setting s) {
    using layout::Setting;
    using namespace field;
    switch (s) {
        case Setting::None:
            break;
        case Setting::Gain:
            return {&IN_GAIN, &OUT_GAIN};
        case Setting::Mute:
            return {&IN_MUTE, &OUT_MUTE, Store::ChannelBit};
        case Setting::Polarity:
            return {&IN_POLARITY, &OUT_POLARITY, Store::Bool};
        case Setting::Delay:
            return {&IN_DELAY, &OUT_DELAY};
        case Setting::Routing:
            return {nullptr, &OUT_ROUTING};
        case Setting::Name:
            return {&IN_NAME, &OUT_NAME};
        case Setting::MixLevel:
            return {nullptr, &OUT_MIX_LEVEL};
        case Setting::EqGain:
            return {&IN_EQ_GAIN, &OUT_EQ_GAIN};
        case Setting::EqFreq:
            return {&IN_EQ_FREQ, &OUT_EQ_FREQ};
        case Setting::EqQ:
            return {&IN_EQ_Q, &OUT_EQ_Q};
        case Setting::EqType:
            return {&IN_EQ_TYPE, &OUT_EQ_TYPE};
        case Setting::EqBypass:
            return {&IN_EQ_BYPASS, &OUT_EQ_BYPASS, Store::BandBit};
        case Setting::GateAttack:
            return {&IN_GATE_ATTACK, nullptr};
        case Setting::GateRelease:
            return {&IN_GATE_RELEASE, nullptr};
        case Setting::GateHold:
            return {&IN_GATE_HOLD, nullptr};
        case Setting::GateThreshold:
            return {&IN_GATE_THRESH, nullptr};
        case Setting::CompRatio:
            return {&IN_COMP_RATIO, nullptr};
        case Setting::CompAttack:
            return {&IN_COMP_ATTACK, nullptr};
        case Setting::CompRelease:
            return {&IN_COMP_RELEASE, nullptr};
        case Setting::CompKnee:
            return {&IN_COMP_KNEE, nullptr};
        case Setting::CompThreshold:
            return {&IN_COMP_THRESH, nullptr};
        case Setting::CompFixed:
            return {&IN_COMP_FIXED, nullptr};
        case Setting::CompType:
            return {&IN_COMP_TYPE, nullptr};
        case Setting::HpfFreq:
            return {nullptr, &OUT_HPF_FREQ};
        case Setting::HpfSlope:
            return {nullptr, &OUT_HPF_SLOPE};
        case Setting::LpfFreq:
            return {nullptr, &OUT_LPF_FREQ};
        case Setting::LpfSlope:
            return {nullptr, &OUT_LPF_SLOPE};
        case Setting::LimRatio:
            return {nullptr, &OUT_LIM_RATIO};
        case Setting::LimAttack:
            return {nullptr, &OUT_LIM_ATTACK};
        case Setting::LimRelease:
            return {nullptr, &OUT_LIM_RELEASE};
        case Setting::LimKnee:
            return {nullptr, &OUT_LIM_KNEE};
        case Setting::LimThreshold:
            return {nullptr, &OUT_LIM_THRESH};
        case Setting::Link:
            return {&IN_LINK, &OUT_LINK};
    }
    return {nullptr, nullptr};
}

// Each slot fills its field exactly, on either side that has it.
constexpr bool _widths_agree() {
    for (const layout::Command* c : layout::ALL) {
        for (const layout::Slot& s : c->slots) {
            const Place p = _place(s.sets);
            for (const Field* f : {p.in, p.out}) {
                if (!f) continue;
                // Plain bytes must match the field's width, because _write copies the slot whole
                // and a wider one would run into the next field. The flag and bit forms read a
                // single byte.
                if (s.width != (p.store == Store::Bytes ? f->width : 1)) return false;
            }
        }
    }
    return true;
}
// GCC under AddressSanitizer cannot compare a global's address with null at compile time;
// the other builds keep the check.
#ifndef __SANITIZE_ADDRESS__
static_assert(_widths_agree());
#endif

const Field* _field(const Place& p, int ch) {
    return _is_input(ch) ? p.in : p.out;
}

// Writes one slot's bytes `v` as channel ch's setting; item is the band or the mix source.
void _write(StateImage& image, const Place& p, int ch, std::size_t item, ByteView v) {
    // The field must exist for this channel's side; apply_frame checks that before any write.
    const Field& f = *_field(p, ch);
    const std::size_t pos = _position(ch);
    switch (p.store) {
        case Store::Bytes:
            // A field with a single item ignores the item number.
            std::copy(
                v.begin(), v.end(),
                image.begin() + static_cast<std::ptrdiff_t>(f.of(pos, f.items > 1 ? item : 0)));
            break;
        case Store::Bool:
            image[f.of(pos)] = v[0] != 0 ? 1 : 0;
            break;
        case Store::ChannelBit:
            // One word serves the whole side, and the channel's position picks the bit: input 2
            // uses bit 2.
            _set_bit16(image, f.at, pos, v[0] != 0);
            break;
        case Store::BandBit:
            // Here the channel's position goes in as the item index, since the words of all
            // channels lie together in one field. Position 3 with band 5 sets bit 5 of the fourth
            // word.
            _set_bit16(image, f.of(0, pos), item, v[0] != 0);
            break;
    }
}

}  // namespace

bool apply_frame(StateImage& image, ByteView frame) {
    const auto sent = layout::read_sent(frame);
    if (!sent || !sent->command.sets_memory()) return false;
    const layout::Command& c = sent->command;
    const ByteView d = sent->data;

    // The addressed channel and item first, then whether the unit keeps each setting there.
    int ch = -1;
    std::size_t item = 0;
    std::size_t from = 0;
    // Walks the slots by their widths and reads the first byte of each. A channel slot takes any
    // channel number below N_CH; an output slot also refuses the inputs' numbers.
    for (const layout::Slot& s : c.slots) {
        const std::uint8_t b = d[from];
        from += s.width;
        if (s.kind == layout::Kind::Channel || s.kind == layout::Kind::Output) {
            if (b >= N_CH || (s.kind == layout::Kind::Output && b < N_IN)) return false;
            ch = b;
        }
        if (s.kind == layout::Kind::Band || s.kind == layout::Kind::Input) item = b;
    }
    // Without a channel slot there is no place in a channel block to write to.
    if (ch < 0) return false;
    for (const layout::Slot& s : c.slots) {
        if (s.sets == layout::Setting::None) continue;
        const Place p = _place(s.sets);
        const Field* f = _field(p, ch);
        // A gate setting addressed to an output ends here, as does an item number past the end of
        // a byte field. One bad slot refuses the whole frame.
        if (!f || (p.store == Store::Bytes && item >= f->items)) return false;
    }

    // The group is read before anything is written, so a frame that changes the link masks is
    // spread by the old ones. Members are all on the side of ch, so the field checks above hold
    // for each of them.
    const std::vector<int> reached =
        c.reach == layout::Reach::Group ? _link_group(image, ch) : std::vector<int>{ch};
    for (int t : reached) {
        from = 0;
        for (const layout::Slot& s : c.slots) {
            if (s.sets != layout::Setting::None)
                _write(image, _place(s.sets), t, item, d.subspan(from, s.width));
            from += s.width;
        }
    }
    return true;
}

}  // namespace d73

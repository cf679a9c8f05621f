/*
 * Turns typed arguments into complete command frames. A setter first encodes its engineering units
 * to wire integers, then passes them with its command's layout to _frame, which matches the values
 * to the layout slots one by one, checks them, widens them to data bytes and has build_packet
 * close the frame. Names take a side path through _name_field, which yields exactly the width a
 * text slot demands. No state is kept between calls, and the frames are returned, not sent.
 */
#include "protocol/commands.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/command_layout.hpp"
#include "protocol/encodings.hpp"
#include "protocol/rounding.hpp"
#include "protocol/text.hpp"

namespace d73::frames {
namespace {

// Both bounds are inclusive, and v comes back unchanged so that a check can sit inside a
// push_back. Channel 12 against 0-11 throws a message ending in "out of range 0-11: 12".
long long _in_range(long long v, long long lo, long long hi, const std::string& what) {
    if (v < lo || v > hi) {
        throw ProtocolError(what + " out of range " + std::to_string(lo) + "-" +
                            std::to_string(hi) + ": " + std::to_string(v));
    }
    return v;
}

// The frame of `c`: one value per slot in DATA order (none for fixed bytes and text), the
// text slot's bytes from `text`. Every check is made before a byte is framed.
Bytes _frame(const layout::Command& c, std::initializer_list<long long> values,
             ByteView text = {}) {
    using layout::Kind;
    std::size_t given = 0;
    for (const layout::Slot& s : c.slots) given += s.kind != Kind::Fixed && s.kind != Kind::Text;
    // This count guards the unchecked pointer v below, which would otherwise run past the list. A
    // mismatch is a mistake in a setter, not bad input, hence logic_error instead of
    // ProtocolError.
    if (given != values.size()) throw std::logic_error("values do not fit the command's layout");
    std::vector<long long> d;
    d.reserve(c.data_len());
    const long long* v = values.begin();
    // Stays empty until a Channel slot has been read, so a layout must place its Channel slot
    // before a Band slot that depends on it.
    std::optional<ChannelId> channel;
    for (const layout::Slot& s : c.slots) {
        switch (s.kind) {
            case Kind::Channel:
                d.push_back(_in_range(*v, 0, CHANNEL_COUNT - 1, s.name));
                channel = ChannelId::from_device(static_cast<int>(*v++));
                break;
            case Kind::Output:
                _in_range(*v, 0, OUTPUT_COUNT - 1, s.name);
                // The caller counts outputs from 0, but the frame carries the device channel
                // number, so the index is checked first and then mapped.
                d.push_back(ChannelId::output(static_cast<int>(*v++)).device());
                break;
            case Kind::Input:
                d.push_back(_in_range(*v++, 0, INPUT_COUNT - 1, s.name));
                break;
            case Kind::Band: {
                // Without a preceding channel the input limit applies. Band 8 therefore passes on
                // an output, which has bands 0-8, and fails on an input, which ends at 7.
                const bool input = !channel || channel->is_input();
                d.push_back(_in_range(*v++, 0, (channel ? channel->eq_bands() : INPUT_EQ_BANDS) - 1,
                                      std::string(input ? "input " : "output ") + s.name));
                break;
            }
            case Kind::Byte:
                d.push_back(_in_range(*v++, 0, 255, s.name));
                break;
            case Kind::Masked:  // two's complement for negatives
                // No range check here: only the low eight bits survive, so -1 becomes 255 and 256
                // becomes 0.
                d.push_back(static_cast<long long>(static_cast<unsigned long long>(*v++) & 0xFFu));
                break;
            case Kind::Flag:
                d.push_back(*v++ != 0 ? 1 : 0);
                break;
            case Kind::Word: {
                // One value fills two data bytes, low byte first: 400 is 0x0190 and goes out as
                // 0x90, 0x01. Beyond 16 bits the high part is dropped without an error.
                const std::uint16_t w = low16(*v++);
                d.push_back(w & 0xFF);
                d.push_back(w >> 8);
                break;
            }
            case Kind::Fixed:
                d.insert(d.end(), s.fixed.begin(), s.fixed.begin() + s.width);
                break;
            case Kind::Text:
                if (text.size() != s.width) throw std::logic_error("name field of the wrong width");
                d.insert(d.end(), text.begin(), text.end());
                break;
        }
    }
    return build_packet(c.code, d);
}

}  // namespace

// Cuts only between characters, so a multi-byte sequence is never split; a malformed byte counts
// as one character. A text shorter than n comes back whole.
std::string utf8_prefix(std::string_view utf8, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; count < n && i < utf8.size(); ++count) next_char(utf8, i);
    return std::string(utf8.substr(0, i));
}

namespace {

// A fixed-width name field: one byte per character, '?' for what the field cannot hold.
Bytes _name_field(std::string_view utf8, std::size_t width, char32_t max_cp, std::uint8_t pad) {
    Bytes out;
    for (std::size_t i = 0; i < utf8.size() && out.size() < width;) {
        const auto cp = next_char(utf8, i);
        // An é (U+00E9) becomes '?' under the 0x7F limit of channel names but stays 0xE9 under the
        // 0xFF limit of preset names. Malformed bytes also become '?'.
        out.push_back(cp && *cp <= max_cp ? static_cast<std::uint8_t>(*cp) : 0x3F);
    }
    // The loop stops at width, so this only ever pads. A name that fills the field has no pad byte
    // after it.
    out.resize(width, pad);
    return out;
}

}  // namespace

// ASCII, NUL-padded to 8.
Bytes channel_name_bytes(std::string_view utf8_name) {
    return _name_field(utf8_name, CHANNEL_NAME_LEN, 0x7F, 0x00);
}

// Latin-1, space-padded to 14.
Bytes preset_name_bytes(std::string_view utf8_name) {
    return _name_field(utf8_name, PRESET_NAME_LEN, 0xFF, 0x20);
}

// Gain outside -60 to +12 dB is clamped, not refused: 20 dB is sent as 12 dB, raw 280 + 12 / 0.1 =
// 400.
Bytes set_gain(long long channel, double db) {
    return _frame(layout::GAIN, {channel, gain_db_to_wire(db)});
}

Bytes set_mute(long long channel, bool muted) {
    return _frame(layout::MUTE, {channel, muted});
}

Bytes set_phase(long long channel, bool inverted) {
    return _frame(layout::PHASE, {channel, inverted});
}

// At 96 samples per millisecond, 2.5 ms becomes 240. Unlike gain, the sample count is not clamped
// by its encoder.
Bytes set_delay(long long channel, double ms) {
    return _frame(layout::DELAY, {channel, delay_ms_to_samples(ms)});
}

Bytes set_matrix(long long output_idx, long long input_mask) {
    return _frame(layout::MATRIX, {output_idx, input_mask});
}

Bytes set_name(long long channel, std::string_view name) {
    // The temporary name bytes live until the full expression ends, so the view that _frame takes
    // of them stays valid throughout the call.
    return _frame(layout::NAME, {channel}, channel_name_bytes(name));
}

Bytes recall_preset(long long preset_num) {
    return _frame(layout::RECALL, {preset_num});
}

Bytes set_preset_name(std::string_view name) {
    return _frame(layout::PRESET_NAME, {}, preset_name_bytes(name));
}

Bytes store_preset(long long preset_num) {
    return _frame(layout::STORE, {preset_num});
}

// Shares its layout with set_io_mode: the flags convert to 0 or 1, so set_aes(true, false) builds
// the same frame as set_io_mode(1, 0).
Bytes set_aes(bool is_output, bool use_aes) {
    return _frame(layout::IO_MODE, {is_output, use_aes});
}

Bytes set_eq(long long channel, long long band, double gain_db, double freq_hz, double q,
             long long type_idx, bool bypass) {
    // For example, +3 dB becomes 120 + 30 = 150, 1000 Hz becomes 100 * log10(50), rounded to 170,
    // and a Q of 0.7 becomes 7.
    return _frame(layout::EQ, {channel, band, eq_gain_db_to_wire(gain_db), freq_hz_to_wire(freq_hz),
                               q_to_wire(q), type_idx, bypass});
}

Bytes set_gate(long long channel, double attack_ms, double release_ms, double hold_ms,
               double threshold_db) {
    // Times are sent less one, so 1 ms becomes 0 and 50 ms becomes 49; a threshold of -60 dB
    // becomes 180 - 120 = 60.
    return _frame(layout::GATE, {channel, time_ms_to_wire(attack_ms), time_ms_to_wire(release_ms),
                                 time_ms_to_wire(hold_ms), threshold_db_to_wire(threshold_db)});
}

Bytes set_compressor(long long channel, long long ratio_idx, double attack_ms, double release_ms,
                     double threshold_db, double knee_db, long long comp_type) {
    // The list follows DATA order, not parameter order: the knee precedes the threshold. Both are
    // plain integers, so swapping them would still compile.
    return _frame(layout::COMPRESSOR,
                  {channel, ratio_idx, time_ms_to_wire(attack_ms), time_ms_to_wire(release_ms),
                   comp_knee_db_to_raw(knee_db), threshold_db_to_wire(threshold_db), comp_type});
}

Bytes set_hpf(long long channel, double freq_hz, long long slope_byte) {
    return _frame(layout::HPF, {channel, freq_hz_to_wire(freq_hz), slope_byte});
}

Bytes set_lpf(long long channel, double freq_hz, long long slope_byte) {
    return _frame(layout::LPF, {channel, freq_hz_to_wire(freq_hz), slope_byte});
}

Bytes set_limiter(long long channel, double threshold_db, double attack_ms, double release_ms,
                  long long ratio_idx, double knee_db) {
    // Here the ratio moves ahead of the times. The knee is truncated, so 2.9 gives 2, where the
    // compressor's encoder would round it to 3.
    return _frame(layout::LIMITER,
                  {channel, ratio_idx, time_ms_to_wire(attack_ms), time_ms_to_wire(release_ms),
                   limiter_knee_db_to_raw(knee_db), threshold_db_to_wire(threshold_db)});
}

Bytes set_matrix_level(long long output_idx, long long input_idx, double level_db) {
    // The mix level follows the same law as channel gain: 0 dB becomes 280 and -60 dB becomes 0.
    return _frame(layout::MATRIX_LEVEL, {output_idx, input_idx, gain_db_to_wire(level_db)});
}

Bytes set_generator(long long source, long long freq_idx) {
    return _frame(layout::GENERATOR, {source, freq_idx});
}

Bytes set_io_mode(long long block, long long mode) {
    return _frame(layout::IO_MODE, {block, mode});
}

Bytes set_link(long long channel, long long mask) {
    return _frame(layout::LINK, {channel, mask});
}

Bytes set_eq_bypass(long long channel, bool bypass) {
    return _frame(layout::EQ_BYPASS, {channel, bypass});
}

}  // namespace d73::frames

/*
 * Builds one frame per control command: the arguments are checked or encoded, appended to a data
 * list in wire order and handed to build_packet with the command byte. Nothing is kept between
 * calls. Channels, bands and matrix indexes outside their range throw before a frame exists, while
 * types, slopes and modes are cut to their low byte without an error.
 */
#include "protocol/commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "protocol/command_codes.hpp"
#include "protocol/encodings.hpp"
#include "protocol/rounding.hpp"
#include "protocol/text.hpp"

namespace d73::frames {
namespace {

using Data = std::vector<long long>;

// Both bounds are inclusive. The value comes back unchanged, so a check can stand inside an
// initialiser list.
long long _in_range(long long v, long long lo, long long hi, const char* what) {
    if (v < lo || v > hi) {
        throw ProtocolError(std::string(what) + " out of range " + std::to_string(lo) + "-" +
                            std::to_string(hi) + ": " + std::to_string(v));
    }
    return v;
}

long long _channel(long long channel) {
    return _in_range(channel, 0, CHANNEL_COUNT - 1, "channel");
}

// The limit depends on the channel: band 8 passes for an output and fails for an input. A bad
// channel is held to the input limit here, but set_eq has already rejected it by then.
long long _band(long long channel, long long band) {
    const auto ch = ChannelId::from_device(channel);
    const int bands = ch ? ch->eq_bands() : INPUT_EQ_BANDS;
    return _in_range(band, 0, bands - 1,
                     !ch || ch->is_input() ? "input EQ band" : "output EQ band");
}

// Masked positions send the low 8 bits (two's complement for negatives).
long long _masked(long long v) {
    // -1 becomes 255 and 256 becomes 0.
    return static_cast<long long>(static_cast<unsigned long long>(v) & 0xFFu);
}

// Low byte first: 280, the raw value of 0 dB gain, goes out as 18 01.
void _u16(Data& d, long long v) {
    std::uint16_t w = low16(v);
    d.push_back(w & 0xFF);
    d.push_back(w >> 8);
}

Data _channel_data(long long channel) {
    return Data{_channel(channel)};
}

}  // namespace

// Counts characters, not bytes, so the cut never splits a multi-byte character: one character of
// "é1" is two bytes. A shorter text comes back whole.
std::string utf8_prefix(std::string_view utf8, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; count < n && i < utf8.size(); ++count) next_char(utf8, i);
    return std::string(utf8.substr(0, i));
}

namespace {

// A fixed-width name field: one byte per character, '?' for what the field cannot hold.
Bytes _name_field(std::string_view utf8, std::size_t width, char32_t max_cp, std::uint8_t pad) {
    // The loop has no step of its own because next_char moves i past each character it reads.
    Bytes out;
    for (std::size_t i = 0; i < utf8.size() && out.size() < width;) {
        const auto cp = next_char(utf8, i);
        // With the limit at 0x7F "é" (U+00E9) turns into '?'; with 0xFF it is stored as the byte
        // E9.
        out.push_back(cp && *cp <= max_cp ? static_cast<std::uint8_t>(*cp) : 0x3F);
    }
    // The loop stops at width, so this only ever pads.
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

// The encoder clamps to -60 to 12 dB, so a request for 20 dB is sent as raw 400, bytes 90 01.
Bytes set_gain(long long channel, double db) {
    Data d = _channel_data(channel);
    _u16(d, gain_db_to_wire(db));
    return build_packet(cmd::GAIN, d);
}

Bytes set_mute(long long channel, bool muted) {
    return build_packet(cmd::MUTE, {_channel(channel), muted ? 1 : 0});
}

Bytes set_phase(long long channel, bool inverted) {
    return build_packet(cmd::PHASE, {_channel(channel), inverted ? 1 : 0});
}

Bytes set_delay(long long channel, double ms) {
    Data d = _channel_data(channel);
    _u16(d, delay_ms_to_samples(ms));
    return build_packet(cmd::DELAY, d);
}

// The caller counts outputs from 0, but the wire wants the device channel: output index 0 is sent
// as 4. The index is checked first, so the narrowing to int loses nothing.
Bytes set_matrix(long long output_idx, long long input_mask) {
    _in_range(output_idx, 0, OUTPUT_COUNT - 1, "output index");
    _in_range(input_mask, 0, 255, "routing mask");
    return build_packet(cmd::MATRIX,
                        {ChannelId::output(static_cast<int>(output_idx)).device(), input_mask});
}

Bytes set_name(long long channel, std::string_view name) {
    Data d = _channel_data(channel);
    for (std::uint8_t b : channel_name_bytes(name)) d.push_back(b);
    return build_packet(cmd::NAME, d);
}

// The limit is what one byte can hold, not a number of slots.
Bytes recall_preset(long long preset_num) {
    return build_packet(cmd::RECALL, {_in_range(preset_num, 0, 255, "preset number")});
}

Bytes set_preset_name(std::string_view name) {
    return build_packet(cmd::PRESET_NAME, ByteView(preset_name_bytes(name)));
}

Bytes store_preset(long long preset_num) {
    return build_packet(cmd::STORE, {_in_range(preset_num, 0, 255, "preset number")});
}

// Shares its command byte with set_io_mode; here the two bytes can only be 0 or 1, the first being
// 1 for the output side.
Bytes set_aes(bool is_output, bool use_aes) {
    return build_packet(cmd::IO_MODE, {is_output ? 1 : 0, use_aes ? 1 : 0});
}

Bytes set_eq(long long channel, long long band, double gain_db, double freq_hz, double q,
             long long type_idx, bool bypass) {
    Data d = _channel_data(channel);
    d.push_back(_band(channel, band));
    // Gain and frequency take two bytes each, Q one. The frequency is logarithmic: 1000 Hz is 100
    // * log10(1000 / 20), rounded to 170.
    _u16(d, eq_gain_db_to_wire(gain_db));
    _u16(d, freq_hz_to_wire(freq_hz));
    d.push_back(q_to_wire(q));
    d.push_back(_masked(type_idx));
    d.push_back(bypass ? 1 : 0);
    return build_packet(cmd::EQ, d);
}

// Times are sent as milliseconds less one, so 1 ms is 0 and 10 ms is 9. The threshold counts half
// decibels up from -90 dB: -50 dB is 80, and anything lower than -90 dB is sent as 0.
Bytes set_gate(long long channel, double attack_ms, double release_ms, double hold_ms,
               double threshold_db) {
    Data d = _channel_data(channel);
    _u16(d, time_ms_to_wire(attack_ms));
    _u16(d, time_ms_to_wire(release_ms));
    _u16(d, time_ms_to_wire(hold_ms));
    _u16(d, threshold_db_to_wire(threshold_db));
    return build_packet(cmd::GATE, d);
}

// The wire order is not the argument order: the knee goes before the threshold, and the type comes
// last, after the fixed bytes. The knee is clamped to 0-12.
Bytes set_compressor(long long channel, long long ratio_idx, double attack_ms, double release_ms,
                     double threshold_db, double knee_db, long long comp_type) {
    Data d = _channel_data(channel);
    _u16(d, ratio_idx);
    _u16(d, time_ms_to_wire(attack_ms));
    _u16(d, time_ms_to_wire(release_ms));
    _u16(d, comp_knee_db_to_raw(knee_db));
    _u16(d, threshold_db_to_wire(threshold_db));
    // Fixed bytes the unit expects between the threshold and the type.
    d.insert(d.end(), {0xAA, 0x00, 0x23});
    d.push_back(_masked(comp_type));
    return build_packet(cmd::COMPRESSOR, d);
}

// High-pass and low-pass differ only in the command byte. Frequencies below 20 Hz are sent as 0,
// the raw value of 20 Hz.
static Bytes _crossover(long long code, long long channel, double freq_hz, long long slope_byte) {
    Data d = _channel_data(channel);
    _u16(d, freq_hz_to_wire(freq_hz));
    d.push_back(_masked(slope_byte));
    d.push_back(0x0A);  // fixed trailer of both crossover commands
    return build_packet(code, d);
}

Bytes set_hpf(long long channel, double freq_hz, long long slope_byte) {
    return _crossover(cmd::HPF, channel, freq_hz, slope_byte);
}

Bytes set_lpf(long long channel, double freq_hz, long long slope_byte) {
    return _crossover(cmd::LPF, channel, freq_hz, slope_byte);
}

// Same field order as the compressor up to the threshold, where this frame ends. The knee has its
// own encoder, which takes the whole part of the value instead of rounding and clamping it.
Bytes set_limiter(long long channel, double threshold_db, double attack_ms, double release_ms,
                  long long ratio_idx, double knee_db) {
    Data d = _channel_data(channel);
    _u16(d, ratio_idx);
    _u16(d, time_ms_to_wire(attack_ms));
    _u16(d, time_ms_to_wire(release_ms));
    _u16(d, limiter_knee_db_to_raw(knee_db));
    _u16(d, threshold_db_to_wire(threshold_db));
    return build_packet(cmd::LIMITER, d);
}

// The output is turned into a device channel (0-7 becomes 4-11), while the input index already
// equals its device channel. Braces evaluate left to right, so a bad output is reported before a
// bad input. The level follows the same law as channel gain.
Bytes set_matrix_level(long long output_idx, long long input_idx, double level_db) {
    Data d{ChannelId::output(
               static_cast<int>(_in_range(output_idx, 0, OUTPUT_COUNT - 1, "output index")))
               .device(),
           _in_range(input_idx, 0, INPUT_COUNT - 1, "input index")};
    _u16(d, gain_db_to_wire(level_db));
    return build_packet(cmd::MATRIX_LEVEL, d);
}

Bytes set_generator(long long source, long long freq_idx) {
    return build_packet(cmd::GENERATOR, {_masked(source), _masked(freq_idx)});
}

Bytes set_io_mode(long long block, long long mode) {
    return build_packet(cmd::IO_MODE, {_masked(block), _masked(mode)});
}

// Mask bits count within the channel's own kind, as in unlinked_mask: for device channel 4, the
// first output, its own bit is 1, not 16.
Bytes set_link(long long channel, long long mask) {
    return build_packet(cmd::LINK, {_channel(channel), _masked(mask)});
}

Bytes set_eq_bypass(long long channel, bool bypass) {
    return build_packet(cmd::EQ_BYPASS, {_channel(channel), bypass ? 1 : 0});
}

}  // namespace d73::frames

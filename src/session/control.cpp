// Control commands: the frame comes whole from d73::frames (which refuses what cannot be
// framed before anything is sent). A frame that went changes the mirror's image, and so the
// live state's channel values; a gain or delay shows as asked for, and a name as given.

#include <thread>

#include "common/hex.hpp"
#include "common/log.hpp"
#include "protocol/channel.hpp"
#include "protocol/commands.hpp"
#include "protocol/rounding.hpp"
#include "session/dsp_connection.hpp"
#include "session/preset_name.hpp"

namespace d73 {

// Building the frame comes first, so a value that cannot be framed throws before anything is sent
// or noted. The mirror is told of the asked gain only once the frame went, rounded to one decimal:
// -3.14 is noted as -3.1.
bool DSPConnection::set_gain(long long channel, double db) {
    const Bytes frame = frames::set_gain(channel, db);
    if (!send(frame)) return false;
    mirror_.ask(channel, SessionMirror::Asking::gain, round_to(db, 1));
    return true;
}

bool DSPConnection::set_mute(long long channel, bool muted) {
    const Bytes frame = frames::set_mute(channel, muted);
    // Logged before the send, so the line appears even when the frame then does not go, and its
    // connected word tells the state just before the attempt.
    log::info("MUTE  ch=" + std::to_string(channel) +
              " muted=" + std::string(log::switch_word(muted)) + "  packet=" + hex(frame) +
              "  connected=" + std::string(log::switch_word(connected())));
    // The lambda writes no muted flag: the frame reaches the image through record_sent, and the
    // live state takes the value from there. Only the channel's entry is looked up.
    return command(frame, [&](LiveState& s) { channel_entry(s, channel); });
}

bool DSPConnection::set_phase(long long channel, bool inverted) {
    return command(frames::set_phase(channel, inverted),
                   [&](LiveState& s) { channel_entry(s, channel); });
}

// Works as set_gain does, but keeps two decimals of the asked delay.
bool DSPConnection::set_delay(long long channel, double ms) {
    const Bytes frame = frames::set_delay(channel, ms);
    if (!send(frame)) return false;
    mirror_.ask(channel, SessionMirror::Asking::delay, round_to(ms, 2));
    return true;
}

// The mask is not written here either; at() only checks the index and throws std::out_of_range
// past the last output. A negative index would turn into a huge one in the cast and fail the same
// check.
bool DSPConnection::set_matrix(long long output_idx, long long input_mask) {
    return command(frames::set_matrix(output_idx, input_mask),
                   [&](LiveState& s) { s.outputs.at(static_cast<std::size_t>(output_idx)); });
}

bool DSPConnection::set_name(long long channel, std::string_view name) {
    const Bytes frame = frames::set_name(channel, name);
    // Cut to CHANNEL_NAME_LEN so that the live state does not show more of a long name than a
    // channel name may hold. It can be moved out below because command() runs the change at most
    // once.
    std::string shown = frames::utf8_prefix(name, CHANNEL_NAME_LEN);
    return command(frame, [&](LiveState& s) { channel_entry(s, channel).name = std::move(shown); });
}

// Only the preset number changes in the live state here; the settings the recalled preset brings
// are not filled in by this call.
bool DSPConnection::recall_preset(long long preset_num) {
    return command(frames::recall_preset(preset_num), [&](LiveState& s) { s.preset = preset_num; });
}

// No slot is given, so preset_names stays as it is; store_preset, which knows the slot, updates
// the list.
bool DSPConnection::set_preset_name(std::string_view name) {
    return send(frames::set_preset_name(name));
}

bool DSPConnection::store_preset(long long preset_num, std::optional<std::string> name) {
    // A missing name and one that is blank after trimming count alike: the store goes out without
    // a name frame, and the listed name stays.
    const std::string trimmed = name ? trim_text(*name) : std::string();
    const bool named = !trimmed.empty();
    // Both frames are built first, so a slot that cannot be framed sends not even the name.
    const Bytes store = frames::store_preset(preset_num);
    if (named) {
        const Bytes name_frame = frames::set_preset_name(*name);
        // The name goes ahead of the store, with a pause between them that blocks the calling
        // thread for store_pause.
        send(name_frame);
        std::this_thread::sleep_for(timing_.store_pause);
    }
    return command(store, [&](LiveState& s) {
        s.preset = preset_num;
        // Slots count from 1 and the list from 0: preset 3 renames entry 2. With 30 names, preset
        // 31 fails the size check and preset 0 the first one, so the list is left alone while
        // s.preset is still set.
        if (named && preset_num >= 1 &&
            preset_num - 1 < static_cast<long long>(s.preset_names.size())) {
            s.preset_names[static_cast<std::size_t>(preset_num - 1)] = trimmed;
        }
    });
}

// This and the commands below go through send alone: they have no live-state change of their own,
// and what they set reaches the mirror only by way of the sent frame.
bool DSPConnection::set_aes(bool is_output, bool use_aes) {
    return send(frames::set_aes(is_output, use_aes));
}

// One frame carries the whole band, so a caller that wants to change a single value must pass the
// current ones for the rest.
bool DSPConnection::set_eq(long long channel, long long band, double gain_db, double freq_hz,
                           double q, long long type_idx, bool bypass) {
    return send(frames::set_eq(channel, band, gain_db, freq_hz, q, type_idx, bypass));
}

bool DSPConnection::set_gate(long long channel, double attack_ms, double release_ms, double hold_ms,
                             double threshold_db) {
    return send(frames::set_gate(channel, attack_ms, release_ms, hold_ms, threshold_db));
}

bool DSPConnection::set_compressor(long long channel, long long ratio_idx, double attack_ms,
                                   double release_ms, double threshold_db, double knee_db,
                                   long long comp_type) {
    return send(frames::set_compressor(channel, ratio_idx, attack_ms, release_ms, threshold_db,
                                       knee_db, comp_type));
}

bool DSPConnection::set_hpf(long long channel, double freq_hz, long long slope_byte) {
    return send(frames::set_hpf(channel, freq_hz, slope_byte));
}

bool DSPConnection::set_lpf(long long channel, double freq_hz, long long slope_byte) {
    return send(frames::set_lpf(channel, freq_hz, slope_byte));
}

bool DSPConnection::set_limiter(long long channel, double threshold_db, double attack_ms,
                                double release_ms, long long ratio_idx, double knee_db) {
    return send(
        frames::set_limiter(channel, threshold_db, attack_ms, release_ms, ratio_idx, knee_db));
}

bool DSPConnection::set_matrix_level(long long output_idx, long long input_idx, double level_db) {
    return send(frames::set_matrix_level(output_idx, input_idx, level_db));
}

bool DSPConnection::set_generator(long long source, long long freq_idx) {
    return send(frames::set_generator(source, freq_idx));
}

bool DSPConnection::set_io_mode(long long block, long long mode) {
    return send(frames::set_io_mode(block, mode));
}

bool DSPConnection::set_link(long long channel, long long mask) {
    return send(frames::set_link(channel, mask));
}

bool DSPConnection::set_eq_bypass(long long channel, bool bypass) {
    return send(frames::set_eq_bypass(channel, bypass));
}

}  // namespace d73

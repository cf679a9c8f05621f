#pragma once
// Frames of every control command: arguments in, complete frame out, laid out as
// command_layout.hpp describes. Values go through the wire-side encoders. A value that cannot be
// framed, a device channel outside 0-11, an EQ band beyond the channel's 8 (inputs) or 9 (outputs),
// an output index outside 0-7 or an input index outside 0-3 fails with ProtocolError before
// anything is sent. Text arguments are UTF-8.

#include <string>
#include <string_view>

#include "protocol/channel.hpp"
#include "protocol/frame.hpp"
#include "protocol/vocab.hpp"

namespace d73::frames {

Bytes set_gain(long long channel, double db);                  // 0x34
Bytes set_mute(long long channel, bool muted);                 // 0x35
Bytes set_phase(long long channel, bool inverted);             // 0x36
Bytes set_delay(long long channel, double ms);                 // 0x38
Bytes set_matrix(long long output_idx, long long input_mask);  // 0x3A
Bytes set_name(long long channel, std::string_view name);      // 0x3D
Bytes recall_preset(long long preset_num);                     // 0x20
Bytes set_preset_name(std::string_view name);                  // 0x26
Bytes store_preset(long long preset_num);                      // 0x21 (name goes first via 0x26)
Bytes set_aes(bool is_output, bool use_aes);                   // 0x4D
Bytes set_eq(long long channel, long long band, double gain_db, double freq_hz, double q,
             long long type_idx, bool bypass);  // 0x33
Bytes set_gate(long long channel, double attack_ms, double release_ms, double hold_ms,
               double threshold_db);  // 0x3E
Bytes set_compressor(long long channel, long long ratio_idx, double attack_ms, double release_ms,
                     double threshold_db, double knee_db = KNEE_HARD_DB,
                     long long comp_type = COMP_TYPE_BYPASS);            // 0x30
Bytes set_hpf(long long channel, double freq_hz, long long slope_byte);  // 0x32
Bytes set_lpf(long long channel, double freq_hz, long long slope_byte);  // 0x31
Bytes set_limiter(long long channel, double threshold_db, double attack_ms, double release_ms,
                  long long ratio_idx = COMP_RATIO_LIMIT, double knee_db = KNEE_HARD_DB);  // 0x3F
Bytes set_matrix_level(long long output_idx, long long input_idx, double level_db);        // 0x41
Bytes set_generator(long long source, long long freq_idx = SINE_FREQ_LOWEST);              // 0x39
Bytes set_io_mode(long long block, long long mode);                                        // 0x4D
Bytes set_link(long long channel, long long mask);                                         // 0x3B
Bytes set_eq_bypass(long long channel, bool bypass);                                       // 0x3C

// Name fields. Channel names: first 8 characters, ASCII or '?', NUL-padded.
// Preset names: Latin-1 or '?', cut to 14 bytes, space-padded.
Bytes channel_name_bytes(std::string_view utf8_name);
Bytes preset_name_bytes(std::string_view utf8_name);
// First n characters (code points) of a UTF-8 text.
std::string utf8_prefix(std::string_view utf8, std::size_t n);

}  // namespace d73::frames

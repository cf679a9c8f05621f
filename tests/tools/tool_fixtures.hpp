/*
 * Parses a fresh base preset on each call, edits it through the PrsFile setters, patches a few
 * fields straight into its buffer, and returns the bytes. Channels not touched here keep their
 * seed values.
 */
#pragma once
// Preset files the tool tests print: the seed with a few channels set to show every part of
// a summary line.

#include <algorithm>
#include <string>
#include <string_view>

#include "prs/layout.hpp"
#include "prs/prs_writer.hpp"
#include "tools/base_preset.hpp"

namespace d73::test {

inline Bytes custom_prs() {
    PrsFile prs = PrsFile::from_bytes(tools::make_base_preset());
    constexpr std::string_view preset_name = "it's";
    // Copies exactly four characters and no terminator, so whatever the seed holds after them
    // stays in place.
    std::copy(preset_name.begin(), preset_name.end(), prs.buf.begin() + PRESET_NAME_OFF);

    prs.set_name(false, 0, "Kick");
    prs.set_gain(false, 0, -3.5);
    prs.set_mute(false, 0, true);
    prs.set_polarity(false, 0, true);
    // Members left out of the braces take the struct's own defaults.
    prs.set_eq_band(false, 0, 0, {.gain_db = 3, .freq_hz = 1000});
    prs.set_eq_band(false, 0, 1, {.type_name = "HP-12"});
    prs.set_eq_band(false, 0, 2, {.gain_db = 6, .bypassed = true});
    prs.set_eq_band(false, 0, 3, {.gain_db = -0.1});
    prs.set_gate(0, {.threshold_db = -40});
    prs.set_compressor(0, {.ratio_idx = 9, .threshold_db = -10.5});

    prs.set_name(false, 1, "Caf\u00e9");
    prs.set_gain(false, 1, 12);
    prs.set_delay(false, 1, 1.2345);
    prs.set_eq_band(false, 1, 7, {.gain_db = 0.25, .type_name = "Lo-shelf"});

    prs.set_polarity(false, 2, true);
    prs.set_mute(false, 3, true);

    prs.set_name(true, 0, "Main L");
    prs.set_delay(true, 0, 682.656);
    prs.set_matrix(0, 2, {.assigned = true});
    prs.set_xover(0, {.hpf_freq = 100, .hpf_slope = "BW-12"});
    prs.set_limiter(0, {.threshold_db = -3});

    prs.set_name(true, 1, "Sub");
    prs.set_gain(true, 1, -60);
    prs.set_matrix(1, 1, {.assigned = false});
    prs.set_xover(1, {.hpf_freq = 30, .hpf_slope = "LR-24", .lpf_freq = 90, .lpf_slope = "LR-48"});
    prs.set_mute(true, 1, true);

    // The explicit length keeps the three trailing NULs; without it the string would stop at five
    // characters.
    const std::string fir("MyFIR\0\0\0", 8);
    // Entry 4, counting from zero, starts four name lengths into the table.
    std::copy(fir.begin(), fir.end(), prs.buf.begin() + FIR_NAMES_OFF + FIR_NAME_LEN * 4);
    // Clears only the first 16 bytes of the block.
    std::fill_n(prs.buf.begin() + FIR_BLOCK_OFF, 16, std::uint8_t{0});
    return prs.buf;
}

}  // namespace d73::test

/*
 * Builds a complete neutral preset image in memory. The raw regions are laid down first in a
 * zeroed buffer: the magic, the FIR file names and the FIR block. The buffer then moves into a
 * PrsFile, whose setters write the channel values, and the finished buffer is moved back out to
 * the caller.
 */
#include "tools/base_preset.hpp"

#include <algorithm>
#include <string>

#include "protocol/channel.hpp"
#include "protocol/vocab.hpp"
#include "prs/layout.hpp"
#include "prs/prs_parser.hpp"
#include "prs/prs_writer.hpp"

namespace d73::tools {

namespace {

// Flat bands spread over the audio band, roughly an octave apart.
constexpr double INPUT_BAND_HZ[EQ_BANDS_IN] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
// Both tables take their size from the band constants: an entry too many fails to compile, but a
// missing one would silently become 0 Hz.
constexpr double OUTPUT_BAND_HZ[EQ_BANDS_OUT] = {63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

constexpr double FLAT_Q = 1.0;
constexpr double ATTACK_MS = 10;
constexpr double HOLD_MS = 10;
constexpr double RELEASE_MS = 100;
// The two raw values noted here fit one scale of 0.5 dB per step: -90 + 220 x 0.5 = 20.
constexpr double GATE_OFF_DB = -90;    // raw 0: gate off
constexpr double LIMITER_OFF_DB = 20;  // raw 220: limiter off

// Writes what inputs and outputs have in common; `ch` counts from 0. `is_output` picks both the
// band count and the frequency table, so the loop index stays inside the table it reads.
void _channel(PrsFile& prs, bool is_output, int ch, const std::string& name) {
    prs.set_name(is_output, ch, name);
    prs.set_gain(is_output, ch, 0);
    prs.set_delay(is_output, ch, 0);
    prs.set_polarity(is_output, ch, false);
    prs.set_mute(is_output, ch, false);
    const std::size_t n = is_output ? EQ_BANDS_OUT : EQ_BANDS_IN;
    for (std::size_t b = 0; b < n; ++b) {
        prs.set_eq_band(is_output, ch, static_cast<int>(b),
                        {.gain_db = 0.0,
                         .freq_hz = is_output ? OUTPUT_BAND_HZ[b] : INPUT_BAND_HZ[b],
                         .q = FLAT_Q,
                         .type_name = "Peak",
                         .type_idx = std::nullopt,
                         .bypassed = false});
    }
    prs.set_link_mask(is_output, ch, static_cast<double>(unlinked_mask(ch)));
}

}  // namespace

Bytes make_base_preset() {
    Bytes bytes(PRS_FILE_LEN, 0);
    std::copy(MAGIC.begin(), MAGIC.end(), bytes.begin());
    const auto& labels = fir_slot_labels();
    for (std::size_t k = 0; k < N_FIR_NAMES; ++k) {
        // The name is copied without a terminator and the rest of its slot stays zero. Label and
        // suffix together must fit in FIR_NAME_LEN, or they run into the next slot.
        const std::string placeholder = labels[k] + "File";  // no filter loaded
        std::copy(placeholder.begin(), placeholder.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(FIR_NAMES_OFF + FIR_NAME_LEN * k));
    }
    std::fill(bytes.begin() + FIR_BLOCK_OFF, bytes.end(), std::uint8_t{0xFF});

    // `bytes` is moved from here, so raw writes have to come before this line.
    PrsFile prs = PrsFile::from_bytes(std::move(bytes));
    for (int i = 0; i < static_cast<int>(N_INPUTS); ++i) {
        _channel(prs, false, i, ChannelId::input(i).default_name());
        prs.set_gate(i, {.threshold_db = GATE_OFF_DB,
                         .attack_ms = ATTACK_MS,
                         .hold_ms = HOLD_MS,
                         .release_ms = RELEASE_MS});
        prs.set_compressor(i, {.ratio_idx = 0,
                               .threshold_db = 0,
                               .attack_ms = ATTACK_MS,
                               .release_ms = RELEASE_MS,
                               .knee_db = KNEE_HARD_DB,
                               .comp_type = COMP_TYPE_BYPASS});
    }
    for (int j = 0; j < static_cast<int>(N_OUTPUTS); ++j) {
        _channel(prs, true, j, ChannelId::output(j).default_name());
        // Input k feeds outputs k and k + 4; every mix level sits at 0 dB.
        for (int k = 0; k < static_cast<int>(N_INPUTS); ++k) {
            // With four inputs, output index 5 gives 5 % 4 = 1, so OUT6 takes IN2 alone.
            prs.set_matrix(j, k, {.db = 0.0, .assigned = k == j % static_cast<int>(N_INPUTS)});
        }
        // Both slopes are off, so the open-end frequencies filter nothing.
        prs.set_xover(j, {.hpf_freq = XOVER_HPF_OPEN_HZ,
                          .hpf_slope = "off",
                          .lpf_freq = XOVER_LPF_OPEN_HZ,
                          .lpf_slope = "off",
                          .hpf_slope_idx = std::nullopt,
                          .lpf_slope_idx = std::nullopt});
        prs.set_limiter(j, {.threshold_db = LIMITER_OFF_DB,
                            .attack_ms = ATTACK_MS,
                            .release_ms = RELEASE_MS,
                            .ratio_idx = COMP_RATIO_LIMIT,
                            .knee_db = KNEE_HARD_DB});
    }
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // image would be copied.
    return std::move(prs.buf);
}

}  // namespace d73::tools

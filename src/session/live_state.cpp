/*
 * Builds the record the page reads and fills its channel values from the decoded preset.
 * show_channels takes each gain and delay through _shown, which prefers the value a command asked
 * for while the raw value still matches.
 */
#include "session/live_state.hpp"

#include "protocol/encodings.hpp"

#include <stdexcept>
#include <string>

namespace d73 {

LiveState default_state(std::string ip) {
    LiveState s;
    s.ip = std::move(ip);
    for (int i = 0; i < INPUT_COUNT; ++i)
        s.inputs[static_cast<std::size_t>(i)].name = ChannelId::input(i).default_name();
    for (int j = 0; j < OUTPUT_COUNT; ++j)
        s.outputs[static_cast<std::size_t>(j)].name = ChannelId::output(j).default_name();
    return s;
}

// The reference points into state and lives no longer than it. The index restarts for outputs:
// device channel 5 is outputs[1].
ChannelState& channel_entry(LiveState& state, long long channel) {
    const auto ch = ChannelId::from_device(channel);
    if (!ch) throw std::out_of_range("no channel " + std::to_string(channel));
    const auto k = static_cast<std::size_t>(ch->index());
    if (ch->is_input()) return state.inputs[k];
    return state.outputs[k];
}

namespace {

// If 1.23 was asked and left raw 300, 1.23 is shown while the image holds 300; at raw 301 the
// unit's own value takes over.
double _shown(const std::optional<Asked>& asked, std::uint16_t raw, double unit_value) {
    return asked && asked->raw == raw ? asked->value : unit_value;
}

// Gain, polarity, delay and mute of every channel of one kind.
template <class Shown, class Decoded>
void _show(Shown& shown, const Decoded& decoded, unsigned mute_word, const ChannelAsked* asked) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto& ch = shown[i];
        const auto& c = decoded[i];
        ch.gain = _shown(asked[i].gain, c.gain, gain_raw_to_db(c.gain));
        ch.phase = c.polarity != 0;
        ch.delay =
            _shown(asked[i].delay, c.delay, delay_samples_to_ms(c.delay, LIVE_DELAY_DECIMALS));
        // Bit i belongs to channel i of this kind: a word of 0b0101 mutes channels 0 and 2.
        ch.mute = ((mute_word >> i) & 1u) != 0;
    }
}

}  // namespace

void show_channels(const Preset& p, const AskedValues& asked, LiveState& state) {
    // The live state shows only the low byte of each mute word.
    _show(state.inputs, p.inputs, p.in_mute & 0xFFu, asked.data());
    // asked runs over inputs and then outputs, so the outputs' entries start after INPUT_COUNT.
    _show(state.outputs, p.outputs, p.out_mute & 0xFFu, asked.data() + INPUT_COUNT);
    for (std::size_t j = 0; j < state.outputs.size(); ++j) {
        for (std::size_t k = 0; k < state.outputs[j].matrix.size(); ++k)
            state.outputs[j].matrix[k] = static_cast<int>((p.outputs[j].routing >> k) & 1u);
    }
}

}  // namespace d73

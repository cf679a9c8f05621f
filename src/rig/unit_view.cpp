/*
 * Turns a session's decoded settings into per-channel answers that are empty rather than wrong.
 * view_of takes the connection flag, the live preset and the unread block list from the
 * connection, and the readers below work on that view alone. Each picks the field of its channel,
 * asks UnitView::known about the field's bytes and only then opens the preset, which known has
 * found present.
 */
#include "rig/unit_view.hpp"

#include <algorithm>

#include "prs/preset_values.hpp"
#include "session/dsp_connection.hpp"
#include "session/state_image.hpp"

namespace d73::rig {
namespace {

const Field& _gain_field(int channel) {
    return channel < 4 ? field::IN_GAIN : field::OUT_GAIN;
}

// The place among the inputs or the outputs: channels 0-3 are inputs and 4-11 outputs, so channel
// 6 gives output 2. A negative channel would turn into a huge index, so callers check the range
// first.
std::size_t _slot(int channel) {
    return static_cast<std::size_t>(channel < 4 ? channel : channel - 4);
}

}  // namespace

bool UnitView::known(std::size_t at, std::size_t width) const {
    if (!preset) return false;
    // The last byte is at + width - 1, so a field ending on a block's edge does not wait for the
    // next block. The width must be at least 1.
    for (std::size_t b = at / STATE_BLOCK_LEN; b <= (at + width - 1) / STATE_BLOCK_LEN; ++b)
        if (std::find(unread.begin(), unread.end(), static_cast<int>(b)) != unread.end())
            return false;
    return true;
}

UnitView view_of(const DSPConnection& dsp) {
    UnitView view;
    view.connected = dsp.connected();
    if (auto live = dsp.live_preset()) view.preset = live->preset;
    view.unread = dsp.connection_status().unread_blocks;
    return view;
}

std::optional<bool> output_muted(const UnitView& view, int output) {
    return channel_muted(view, output + 4);
}

std::optional<bool> channel_muted(const UnitView& view, int channel) {
    const Field& f = channel < 4 ? field::IN_MUTE : field::OUT_MUTE;
    if (channel < 0 || channel > 11 || !view.known(f.at, f.width)) return std::nullopt;
    const auto word = channel < 4 ? view.preset->in_mute : view.preset->out_mute;
    return bit_set(word, _slot(channel));
}

std::optional<double> channel_gain_db(const UnitView& view, int channel) {
    if (channel < 0 || channel > 11) return std::nullopt;
    const Field& f = _gain_field(channel);
    if (!view.known(f.of(_slot(channel)), f.width)) return std::nullopt;
    const Channel& ch = channel < 4
                            ? static_cast<const Channel&>(view.preset->inputs[_slot(channel)])
                            : view.preset->outputs[_slot(channel)];
    return gain_db_of(ch.gain);
}

std::optional<bool> channel_inverted(const UnitView& view, int channel) {
    if (channel < 0 || channel > 11) return std::nullopt;
    const Field& f = channel < 4 ? field::IN_POLARITY : field::OUT_POLARITY;
    if (!view.known(f.of(_slot(channel)), f.width)) return std::nullopt;
    const Channel& ch = channel < 4
                            ? static_cast<const Channel&>(view.preset->inputs[_slot(channel)])
                            : view.preset->outputs[_slot(channel)];
    return ch.polarity != 0;
}

}  // namespace d73::rig

/*
 * Turns raw bytes of the parameter image into the channel fields of a LiveState. parse_names reads
 * each name field straight from the image, while parse_params has the whole image decoded first
 * and copies the values over. Input that is not acceptable leaves the fields concerned as they
 * were.
 */
#include "session/state_image.hpp"

#include <string>

#include "common/log.hpp"
#include "protocol/channel.hpp"
#include "protocol/encodings.hpp"
#include "prs/preset.hpp"

namespace d73 {
namespace {

// The control characters here are trimmed at the ends of a name, but inside it they make read_name
// reject it.
bool _is_name_space(unsigned c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

}  // namespace

// The name ends at the first zero byte or the field's full length, then loses white space at both
// ends. A blank field gives none, as does one that would run past the image.
std::optional<std::string> read_name(ByteView image, std::size_t offset) {
    if (offset + CHANNEL_NAME_LEN > image.size()) return std::nullopt;
    auto field = image.subspan(offset, CHANNEL_NAME_LEN);
    std::size_t end = 0;
    while (end < field.size() && field[end] != 0) ++end;
    std::size_t begin = 0;
    while (begin < end && _is_name_space(field[begin])) ++begin;
    while (end > begin && _is_name_space(field[end - 1])) --end;
    if (begin == end) return std::nullopt;
    std::string name;
    for (std::size_t i = begin; i < end; ++i) {
        // Bytes 0x80-0xFF decode to U+FFFD and control characters fail alike.
        if (field[i] < 32 || field[i] > 126) return std::nullopt;
        name.push_back(static_cast<char>(field[i]));
    }
    return name;
}

// A channel whose name is rejected keeps the one it had.
void parse_names(ByteView image, LiveState& state) {
    for (std::size_t i = 0; i < state.inputs.size(); ++i) {
        if (auto name = read_name(image, field::IN_NAME.of(i))) {
            state.inputs[i].name = *name;
            log::info("  " + ChannelId::input(static_cast<int>(i)).label() + " name: " + *name);
        }
    }
    for (std::size_t j = 0; j < state.outputs.size(); ++j) {
        if (auto name = read_name(image, field::OUT_NAME.of(j))) {
            state.outputs[j].name = *name;
            log::info("  " + ChannelId::output(static_cast<int>(j)).label() + " name: " + *name);
        }
    }
}

namespace {

// Gain, polarity, delay and mute of every channel of one kind, from the typed decode.
template <class Channels, class Decoded>
void store_params(Channels& channels, const Decoded& decoded, unsigned mute_word) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        auto& ch = channels[i];
        ch.gain = gain_raw_to_db(decoded[i].gain);
        ch.phase = decoded[i].polarity != 0;
        ch.delay = delay_samples_to_ms(decoded[i].delay, LIVE_DELAY_DECIMALS);
        // Bit i belongs to channel i: a mute word of 5 mutes channels 0 and 2.
        ch.mute = ((mute_word >> i) & 1u) != 0;
    }
}

}  // namespace

void parse_params(ByteView image, LiveState& state) {
    if (image.size() < STATE_IMAGE_LEN) return;
    const Preset p = decode_preset(image);
    // The session shows only the low byte of each mute word.
    store_params(state.inputs, p.inputs, p.in_mute & 0xFFu);
    store_params(state.outputs, p.outputs, p.out_mute & 0xFFu);
    for (std::size_t j = 0; j < state.outputs.size(); ++j) {
        // Bit k of the routing word becomes entry k, so 5 sets entries 0 and 2 to 1.
        for (std::size_t k = 0; k < state.outputs[j].matrix.size(); ++k)
            state.outputs[j].matrix[k] = static_cast<int>((p.outputs[j].routing >> k) & 1u);
    }
}

}  // namespace d73

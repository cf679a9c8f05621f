#include "session/state_image.hpp"

#include <string>

#include "common/log.hpp"
#include "protocol/encodings.hpp"

namespace d73 {
namespace {

bool _is_name_space(unsigned c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

unsigned _u16(ByteView image, std::size_t offset) {
    return image[offset] | (static_cast<unsigned>(image[offset + 1]) << 8);
}

}  // namespace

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

void _parse_names(ByteView image, LiveState& state) {
    for (std::size_t i = 0; i < state.inputs.size(); ++i) {
        if (auto name = read_name(image, IMG_INPUT_NAME + IMG_INPUT_STRIDE * i)) {
            state.inputs[i].name = *name;
            log::info("  Input " + std::to_string(i + 1) + " name: " + *name);
        }
    }
    for (std::size_t j = 0; j < state.outputs.size(); ++j) {
        if (auto name = read_name(image, IMG_OUTPUT_NAME + IMG_OUTPUT_STRIDE * j)) {
            state.outputs[j].name = *name;
            log::info("  Output " + std::to_string(j + 1) + " name: " + *name);
        }
    }
}

namespace {

// Gain, polarity, delay and the channel's bit of its block's mute word.
struct BlockOffsets {
    std::size_t gain, polarity, delay, stride;
};

template <class Channels>
void _parse_block_params(ByteView image, Channels& channels, const BlockOffsets& at,
                         unsigned mute_word) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::size_t base = at.stride * i;
        auto& ch = channels[i];
        ch.gain = val_to_db(_u16(image, at.gain + base));
        ch.phase = image[at.polarity + base] != 0;
        ch.delay = samples_to_ms(_u16(image, at.delay + base));
        ch.mute = ((mute_word >> i) & 1u) != 0;
    }
}

}  // namespace

void _parse_params(ByteView image, LiveState& state) {
    if (image.size() < STATE_IMAGE_LEN) return;
    _parse_block_params(image, state.inputs,
                        {IMG_INPUT_GAIN, IMG_INPUT_POLARITY, IMG_INPUT_DELAY, IMG_INPUT_STRIDE},
                        image[IMG_INPUT_MUTE]);
    _parse_block_params(image, state.outputs,
                        {IMG_OUTPUT_GAIN, IMG_OUTPUT_POLARITY, IMG_OUTPUT_DELAY, IMG_OUTPUT_STRIDE},
                        image[IMG_OUTPUT_MUTE]);
    for (std::size_t j = 0; j < state.outputs.size(); ++j) {
        const unsigned routing = image[IMG_OUTPUT_ROUTING + IMG_OUTPUT_STRIDE * j];
        for (std::size_t k = 0; k < 4; ++k)
            state.outputs[j].matrix[k] = static_cast<int>((routing >> k) & 1u);
    }
}

}  // namespace d73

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

void _parse_params(ByteView image, LiveState& state) {
    if (image.size() < STATE_IMAGE_LEN) return;
    const unsigned in_mute = image[IMG_INPUT_MUTE];
    const unsigned out_mute = image[IMG_OUTPUT_MUTE];
    for (std::size_t i = 0; i < state.inputs.size(); ++i) {
        const std::size_t base = IMG_INPUT_STRIDE * i;
        auto& ch = state.inputs[i];
        ch.gain = val_to_db(_u16(image, IMG_INPUT_GAIN + base));
        ch.phase = image[IMG_INPUT_POLARITY + base] != 0;
        ch.delay = samples_to_ms(_u16(image, IMG_INPUT_DELAY + base));
        ch.mute = ((in_mute >> i) & 1u) != 0;
    }
    for (std::size_t j = 0; j < state.outputs.size(); ++j) {
        const std::size_t base = IMG_OUTPUT_STRIDE * j;
        auto& ch = state.outputs[j];
        ch.gain = val_to_db(_u16(image, IMG_OUTPUT_GAIN + base));
        ch.phase = image[IMG_OUTPUT_POLARITY + base] != 0;
        ch.delay = samples_to_ms(_u16(image, IMG_OUTPUT_DELAY + base));
        ch.mute = ((out_mute >> j) & 1u) != 0;
        const unsigned routing = image[IMG_OUTPUT_ROUTING + base];
        for (std::size_t k = 0; k < 4; ++k) ch.matrix[k] = static_cast<int>((routing >> k) & 1u);
    }
}

}  // namespace d73

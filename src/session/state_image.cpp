/*
 * Turns bytes of the image into channel names and parameters of a LiveState. parse_names tests
 * each name field through read_name and overwrites a name only when the field passes; parse_params
 * decodes the whole image as a preset and copies the channel values out of it.
 */
#include "session/state_image.hpp"

#include <string>

#include "common/log.hpp"
#include "protocol/channel.hpp"
#include "protocol/encodings.hpp"
#include "prs/preset.hpp"

namespace d73 {
namespace {

bool _is_name_space(unsigned c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

}  // namespace

// The name ends at the first zero byte or after 8 bytes, and is then trimmed at both ends. Two
// spaces, "Sub 1" and a zero give "Sub 1".
std::optional<std::string> read_name(ByteView image, std::size_t offset) {
    if (offset + CHANNEL_NAME_LEN > image.size()) return std::nullopt;
    auto field = image.subspan(offset, CHANNEL_NAME_LEN);
    std::size_t end = 0;
    while (end < field.size() && field[end] != 0) ++end;
    std::size_t begin = 0;
    while (begin < end && _is_name_space(field[begin])) ++begin;
    while (end > begin && _is_name_space(field[end - 1])) --end;
    // An empty or blank field is no name, so the caller keeps the one it has.
    if (begin == end) return std::nullopt;
    std::string name;
    for (std::size_t i = begin; i < end; ++i) {
        // Bytes 0x80-0xFF decode to U+FFFD and control characters fail alike.
        if (field[i] < 32 || field[i] > 126) return std::nullopt;
        // Only 32 to 126 gets this far; one byte outside that range rejects the whole name.
        name.push_back(static_cast<char>(field[i]));
    }
    return name;
}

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

void parse_params(ByteView image, LiveState& state) {
    // An image shorter than the full 1600 bytes leaves the state as it was.
    if (image.size() < STATE_IMAGE_LEN) return;
    // No asked values are passed, so what is shown rests on the image alone.
    show_channels(decode_preset(image), {}, state);
}

}  // namespace d73

/*
 * Names the parameter at a spot in the unit's image by working out which field, channel and item
 * its offset falls in. param_path tests the shared mute and bypass words first, then tries PATHS
 * in order, and the first field that covers the offset gives the path. The spot's bits matter only
 * where one word or byte holds several switches. Channels and items are counted from 1 in the
 * result.
 */
#include "prs/param_path.hpp"

#include <bit>
#include <utility>

#include "prs/fields.hpp"

namespace d73 {
namespace {

// The path under the channel of each field a parameter lives in; "{i}" is the item.
const std::pair<const Field*, const char*> PATHS[] = {
    {&field::IN_NAME, "name"},
    {&field::IN_GATE_ATTACK, "gate/attack"},
    {&field::IN_GATE_RELEASE, "gate/release"},
    {&field::IN_GATE_HOLD, "gate/hold"},
    {&field::IN_GATE_THRESH, "gate/threshold"},
    {&field::IN_EQ_GAIN, "eq/{i}/gain"},
    {&field::IN_EQ_FREQ, "eq/{i}/freq"},
    {&field::IN_EQ_Q, "eq/{i}/q"},
    {&field::IN_EQ_TYPE, "eq/{i}/type"},
    {&field::IN_COMP_RATIO, "comp/ratio"},
    {&field::IN_COMP_ATTACK, "comp/attack"},
    {&field::IN_COMP_RELEASE, "comp/release"},
    {&field::IN_COMP_KNEE, "comp/knee"},
    {&field::IN_COMP_THRESH, "comp/threshold"},
    {&field::IN_COMP_TYPE, "comp/type"},
    {&field::IN_GAIN, "gain"},
    {&field::IN_POLARITY, "polarity"},
    {&field::IN_DELAY, "delay"},
    {&field::IN_LINK, "link"},
    {&field::OUT_NAME, "name"},
    {&field::OUT_ROUTING, "route/{i}"},
    {&field::OUT_MIX_LEVEL, "mix/{i}"},
    {&field::OUT_HPF_FREQ, "hpf/freq"},
    {&field::OUT_LPF_FREQ, "lpf/freq"},
    {&field::OUT_HPF_SLOPE, "hpf/type"},
    {&field::OUT_LPF_SLOPE, "lpf/type"},
    {&field::OUT_EQ_GAIN, "eq/{i}/gain"},
    {&field::OUT_EQ_FREQ, "eq/{i}/freq"},
    {&field::OUT_EQ_Q, "eq/{i}/q"},
    {&field::OUT_EQ_TYPE, "eq/{i}/type"},
    {&field::OUT_LIM_RATIO, "limiter/ratio"},
    {&field::OUT_LIM_ATTACK, "limiter/attack"},
    {&field::OUT_LIM_RELEASE, "limiter/release"},
    {&field::OUT_LIM_KNEE, "limiter/knee"},
    {&field::OUT_LIM_THRESH, "limiter/threshold"},
    {&field::OUT_GAIN, "gain"},
    {&field::OUT_POLARITY, "polarity"},
    {&field::OUT_DELAY, "delay"},
    {&field::OUT_LINK, "link"},
};

// Item 2 turns "eq/{i}/gain" into "eq/3/gain"; a path without the placeholder comes back
// unchanged.
std::string _fill(std::string path, std::size_t item) {
    if (const auto at = path.find("{i}"); at != std::string::npos)
        path.replace(at, 3, std::to_string(item + 1));
    return path;
}

// Blocks are told apart by address, and anything but OUTPUT_BLOCKS is named as an input.
std::string _channel(const Block* block, std::size_t ch) {
    return std::string(block == &OUTPUT_BLOCKS ? "out/" : "in/") + std::to_string(ch + 1) + "/";
}

// The index of the lowest set bit: 0x0006 gives 1. Zero is handled apart because countr_zero would
// return 16 for it. When several bits are set, only the lowest is named.
int _bit(std::uint16_t bits) {
    return bits ? std::countr_zero(bits) : 0;
}

}  // namespace

std::string param_path(const Spot& spot) {
    using namespace field;
    // Words shared by every channel: a bit per channel, or a word per channel with a bit
    // per band.
    if (spot.at == IN_MUTE.at) return _channel(&INPUT_BLOCKS, _bit(spot.bits)) + "mute";
    if (spot.at == OUT_MUTE.at) return _channel(&OUTPUT_BLOCKS, _bit(spot.bits)) + "mute";
    for (const Field* f : {&IN_EQ_BYPASS, &OUT_EQ_BYPASS}) {
        if (spot.at < f->at || spot.at >= f->at + f->items * f->item_step) continue;
        const Block* block = f == &IN_EQ_BYPASS ? &INPUT_BLOCKS : &OUTPUT_BLOCKS;
        return _channel(block, (spot.at - f->at) / f->item_step) + "eq/" +
               std::to_string(_bit(spot.bits) + 1) + "/bypass";
    }
    for (const auto& [f, path] : PATHS) {
        // Offsets are unsigned, so the subtraction below would wrap for a spot that lies before
        // the field.
        if (spot.at < f->at) continue;
        const std::size_t rel = spot.at - f->at;
        // The field table gives the field's place in the first channel, and the same field recurs
        // one stride later in each further channel.
        const std::size_t ch = rel / f->block->stride;
        const std::size_t off = rel % f->block->stride;
        // Drops spots past the last channel, and spots after the field's last item. That item
        // counts with its width only, not a full step.
        if (ch >= f->block->count || off >= (f->items - 1) * f->item_step + f->width) continue;
        const std::size_t item = f->item_step ? off / f->item_step : 0;
        // Items can lie further apart than they are wide, as in the EQ band records, and the bytes
        // between them belong to other fields.
        if (f->item_step && off % f->item_step >= f->width) continue;
        // Routing keeps a bit per input in one byte.
        return _channel(f->block, ch) + _fill(path, f == &OUT_ROUTING ? _bit(spot.bits) : item);
    }
    return {};
}

}  // namespace d73

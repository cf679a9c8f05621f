#pragma once
// Where each decoded field shows in the page's preset shape (ui_preset in page_preset.hpp):
// the key under "/inputs/N/" or "/outputs/N/" that a change of the field's bytes changes.
// Bytes that no place lists feed nothing the page shows.

#include <cstddef>

#include "prs/fields.hpp"

namespace d73 {

// Where a channel's instance of a field lies.
enum class PlaceSpread {
    block,  // in the channel's own block, items within it
    bit,    // one bit per channel of one shared word
    word,   // one word per channel in a shared row, standing for all of the channel's items
};

// The page value a field feeds, for one channel and item.
struct PagePlace {
    const Field* field;
    const char* what;       // the key under the channel
    bool per_item = false;  // one path per item: "/eq/{item}"
    PlaceSpread spread = PlaceSpread::block;
    const Block* channels = nullptr;  // whose channels a shared word holds
    std::size_t items = 1;            // paths per channel of a shared word
};

inline constexpr PagePlace PAGE_PLACES[] = {
    {&field::IN_NAME, "name"},
    {&field::IN_GATE_ATTACK, "gate"},
    {&field::IN_GATE_RELEASE, "gate"},
    {&field::IN_GATE_HOLD, "gate"},
    {&field::IN_GATE_THRESH, "gate"},
    {&field::IN_EQ_GAIN, "eq", true},
    {&field::IN_EQ_FREQ, "eq", true},
    {&field::IN_EQ_Q, "eq", true},
    {&field::IN_EQ_TYPE, "eq", true},
    {&field::IN_COMP_RATIO, "comp"},
    {&field::IN_COMP_ATTACK, "comp"},
    {&field::IN_COMP_RELEASE, "comp"},
    {&field::IN_COMP_KNEE, "comp"},
    {&field::IN_COMP_THRESH, "comp"},
    {&field::IN_COMP_TYPE, "comp"},
    {&field::IN_GAIN, "gain"},
    {&field::IN_POLARITY, "polarity"},
    {&field::IN_DELAY, "delay"},
    {&field::IN_LINK, "link_mask"},
    {&field::OUT_NAME, "name"},
    {&field::OUT_ROUTING, "matrix"},
    {&field::OUT_MIX_LEVEL, "matrix_db"},
    {&field::OUT_HPF_FREQ, "xover/hp"},
    {&field::OUT_HPF_SLOPE, "xover/hp"},
    {&field::OUT_LPF_FREQ, "xover/lp"},
    {&field::OUT_LPF_SLOPE, "xover/lp"},
    {&field::OUT_EQ_GAIN, "eq", true},
    {&field::OUT_EQ_FREQ, "eq", true},
    {&field::OUT_EQ_Q, "eq", true},
    {&field::OUT_EQ_TYPE, "eq", true},
    {&field::OUT_LIM_RATIO, "limiter"},
    {&field::OUT_LIM_ATTACK, "limiter"},
    {&field::OUT_LIM_RELEASE, "limiter"},
    {&field::OUT_LIM_KNEE, "limiter"},
    {&field::OUT_LIM_THRESH, "limiter"},
    {&field::OUT_LIM_THRESH, "lim"},
    {&field::OUT_GAIN, "gain"},
    {&field::OUT_POLARITY, "polarity"},
    {&field::OUT_DELAY, "delay"},
    {&field::OUT_LINK, "link_mask"},
    {&field::IN_MUTE, "muted", false, PlaceSpread::bit, &INPUT_BLOCKS},
    {&field::OUT_MUTE, "muted", false, PlaceSpread::bit, &OUTPUT_BLOCKS},
    {&field::IN_EQ_BYPASS, "eq", true, PlaceSpread::word, &INPUT_BLOCKS, field::IN_EQ_GAIN.items},
    {&field::OUT_EQ_BYPASS, "eq", true, PlaceSpread::word, &OUTPUT_BLOCKS,
     field::OUT_EQ_GAIN.items},
};

}  // namespace d73

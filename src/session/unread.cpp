#include "session/unread.hpp"

#include <algorithm>

#include "session/state_image.hpp"

namespace d73 {
namespace {

// The page value a field feeds, for one channel and item; empty for bytes nothing decodes.
struct Place {
    const Field* field;
    const char* what;       // the key under the channel; "" for a field that spans channels
    bool per_item = false;  // one path per item: "/eq/{item}"
};

constexpr Place PLACES[] = {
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
};

bool _hits(const std::vector<bool>& unread, std::size_t at, std::size_t width) {
    for (std::size_t b = at / STATE_BLOCK_LEN; b <= (at + width - 1) / STATE_BLOCK_LEN; ++b)
        if (unread[b]) return true;
    return false;
}

struct Found {
    std::size_t at;
    std::string path;
};

}  // namespace

std::vector<std::string> unread_paths(const std::vector<int>& blocks) {
    std::vector<bool> unread(STATE_BLOCKS, false);
    for (int b : blocks)
        if (b >= 0 && static_cast<std::size_t>(b) < STATE_BLOCKS)
            unread[static_cast<std::size_t>(b)] = true;
    std::vector<Found> found;
    auto add = [&](std::size_t at, std::string path) { found.push_back({at, std::move(path)}); };
    const std::string in = "/inputs/", out = "/outputs/";

    for (const Place& p : PLACES) {
        const Field& f = *p.field;
        const std::string side = f.block == &INPUT_BLOCKS ? in : out;
        for (std::size_t ch = 0; ch < f.block->count; ++ch) {
            for (std::size_t item = 0; item < f.items; ++item) {
                if (!_hits(unread, f.of(ch, item), f.width)) continue;
                std::string path = side + std::to_string(ch) + "/" + p.what;
                // Appended in two steps: "/" + a temporary trips a false -Wrestrict at -O3.
                if (p.per_item) path.append("/").append(std::to_string(item));
                add(f.of(ch, item), std::move(path));
            }
        }
    }
    // The global words: one bit, or one word, per channel.
    const struct {
        const Field* field;
        const std::string& side;
        std::size_t channels;
        bool per_channel_word;  // one u16 per channel (bypass) rather than one bit
        const char* what;
        std::size_t bands;
    } globals[] = {
        {&field::IN_MUTE, in, INPUT_BLOCKS.count, false, "muted", 0},
        {&field::OUT_MUTE, out, OUTPUT_BLOCKS.count, false, "muted", 0},
        {&field::IN_EQ_BYPASS, in, INPUT_BLOCKS.count, true, "eq", field::IN_EQ_GAIN.items},
        {&field::OUT_EQ_BYPASS, out, OUTPUT_BLOCKS.count, true, "eq", field::OUT_EQ_GAIN.items},
    };
    for (const auto& g : globals) {
        for (std::size_t ch = 0; ch < g.channels; ++ch) {
            const std::size_t at = g.per_channel_word ? g.field->of(0, ch) : g.field->at;
            if (!_hits(unread, at, g.field->width)) continue;
            const std::string base = g.side + std::to_string(ch) + "/" + g.what;
            if (g.bands == 0) add(at, base);
            for (std::size_t b = 0; b < g.bands; ++b) add(at, base + "/" + std::to_string(b));
        }
    }

    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.at < b.at; });
    std::vector<std::string> paths;
    for (auto& f : found)
        if (std::find(paths.begin(), paths.end(), f.path) == paths.end())
            paths.push_back(std::move(f.path));
    return paths;
}

}  // namespace d73

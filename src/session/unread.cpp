#include "session/unread.hpp"

#include <algorithm>

#include "session/state_image.hpp"

namespace d73 {
namespace {

// Where a channel's instance of a field lies.
enum class Spread {
    block,  // in the channel's own block, items within it
    bit,    // one bit per channel of one shared word
    word,   // one word per channel in a shared row, standing for all of the channel's items
};

// The page value a field feeds, for one channel and item; empty for bytes nothing decodes.
struct Place {
    const Field* field;
    const char* what;       // the key under the channel
    bool per_item = false;  // one path per item: "/eq/{item}"
    Spread spread = Spread::block;
    const Block* channels = nullptr;  // whose channels a shared word holds
    std::size_t items = 1;            // paths per channel of a shared word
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
    {&field::IN_MUTE, "muted", false, Spread::bit, &INPUT_BLOCKS},
    {&field::OUT_MUTE, "muted", false, Spread::bit, &OUTPUT_BLOCKS},
    {&field::IN_EQ_BYPASS, "eq", true, Spread::word, &INPUT_BLOCKS, field::IN_EQ_GAIN.items},
    {&field::OUT_EQ_BYPASS, "eq", true, Spread::word, &OUTPUT_BLOCKS, field::OUT_EQ_GAIN.items},
};

std::size_t _offset(const Place& p, std::size_t ch, std::size_t item) {
    switch (p.spread) {
        case Spread::bit:
            return p.field->at;
        case Spread::word:
            return p.field->of(0, ch);
        case Spread::block:
            break;
    }
    return p.field->of(ch, item);
}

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
    const std::string in = "/inputs/", out = "/outputs/";

    for (const Place& p : PLACES) {
        const Field& f = *p.field;
        const Block& channels = p.spread == Spread::block ? *f.block : *p.channels;
        const std::string& side = &channels == &INPUT_BLOCKS ? in : out;
        const std::size_t items = p.spread == Spread::block ? f.items : p.items;
        for (std::size_t ch = 0; ch < channels.count; ++ch) {
            for (std::size_t item = 0; item < items; ++item) {
                const std::size_t at = _offset(p, ch, item);
                if (!_hits(unread, at, f.width)) continue;
                std::string path = side + std::to_string(ch) + "/" + p.what;
                // Appended in two steps: "/" + a temporary trips a false -Wrestrict at -O3.
                if (p.per_item) path.append("/").append(std::to_string(item));
                found.push_back({at, std::move(path)});
            }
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

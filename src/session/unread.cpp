/*
 * Maps unread state blocks to the page paths whose values rest on them. The block numbers become a
 * table of flags, every place in PAGE_PLACES is tested against it for each channel and item, and
 * the hits are sorted by offset and stripped of repeats.
 */
#include "session/unread.hpp"

#include <algorithm>

#include "prs/page_places.hpp"
#include "session/state_image.hpp"

namespace d73 {
namespace {

// With bit, all channels share one offset; with word, the channel picks the item within a single
// block; with block, each channel has its own block.
std::size_t _offset(const PagePlace& p, std::size_t ch, std::size_t item) {
    switch (p.spread) {
        case PlaceSpread::bit:
            return p.field->at;
        case PlaceSpread::word:
            return p.field->of(0, ch);
        case PlaceSpread::block:
            break;
    }
    return p.field->of(ch, item);
}

// Tests every block the field touches. Blocks are 50 bytes long, so a two-byte field at 49 touches
// blocks 0 and 1. The width must be at least 1 and the field must lie inside the image.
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

    for (const PagePlace& p : PAGE_PLACES) {
        const Field& f = *p.field;
        const Block& channels = p.spread == PlaceSpread::block ? *f.block : *p.channels;
        // Compares addresses, so a place must refer to INPUT_BLOCKS itself; an equal copy would
        // count as outputs.
        const std::string& side = &channels == &INPUT_BLOCKS ? in : out;
        const std::size_t items = p.spread == PlaceSpread::block ? f.items : p.items;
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

    // Stable, so places at the same offset, such as the bits of one word, keep their table order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.at < b.at; });
    std::vector<std::string> paths;
    // Repeats of a path need not be neighbours after the sort, so the whole list is searched; the
    // one with the lowest offset stays.
    for (auto& f : found)
        if (std::find(paths.begin(), paths.end(), f.path) == paths.end())
            paths.push_back(std::move(f.path));
    return paths;
}

}  // namespace d73

/*
 * Translates between a mask of known bits and the page's paths. _each_place produces the image
 * position and path of each value; unread_of uses it to go from mask to paths and known_from_paths
 * to go back. _byte_bits settles for both directions which bits of a field count, so the two
 * agree. The block functions build and update masks in whole blocks, the unit in which settings
 * are read.
 */
#include "prs/unread.hpp"

#include <algorithm>

#include "prs/page_places.hpp"

namespace d73 {
namespace {

// Where one instance of a place lies: its bytes, and the bits that matter (0: all of them).
struct Where {
    std::size_t at;
    std::size_t width;
    std::uint16_t bits;
};

// A `bit` field is one word for all channels, so channel 2 is bit 0b100 of it. A `word` field has
// one word per channel laid out as items, which is why the channel goes in as the item number.
Where _where(const PagePlace& p, std::size_t ch, std::size_t item) {
    const Field& f = *p.field;
    switch (p.spread) {
        case PlaceSpread::bit:  // bit ch of one word
            return {f.at, f.width, static_cast<std::uint16_t>(1u << ch)};
        case PlaceSpread::word:  // bit item of the channel's word
            return {f.of(0, ch), f.width, static_cast<std::uint16_t>(1u << item)};
        case PlaceSpread::block:
            break;
    }
    return {f.of(ch, item), f.width, 0};
}

// The bits are those of a 16-bit word stored low byte first: 0x0200 asks nothing of byte 0 and
// 0x02 of byte 1. Later bytes have no bits to ask for.
std::uint8_t _byte_bits(const Where& w, std::size_t k) {
    if (w.bits == 0) return 0xFF;
    return k < 2 ? static_cast<std::uint8_t>(w.bits >> (8 * k)) : 0;
}

// One missing bit makes the whole value unknown. Bytes past the end of the image are not looked at
// and so count as known.
bool _known(const KnownBits& known, const Where& w) {
    for (std::size_t k = 0; k < w.width && w.at + k < known.size(); ++k) {
        const std::uint8_t need = _byte_bits(w, k);
        if ((known[w.at + k] & need) != need) return false;
    }
    return true;
}

// Calls f(where, path, image offset) for every instance of every place.
template <class F>
void _each_place(F&& f) {
    const std::string in = "/inputs/", out = "/outputs/";
    for (const PagePlace& p : PAGE_PLACES) {
        const Field& field = *p.field;
        const Block& channels = p.spread == PlaceSpread::block ? *field.block : *p.channels;
        // The side is told by the address of the block table, not its contents; a copy of
        // INPUT_BLOCKS would be taken for outputs.
        const std::string& side = &channels == &INPUT_BLOCKS ? in : out;
        const std::size_t items = p.spread == PlaceSpread::block ? field.items : p.items;
        for (std::size_t ch = 0; ch < channels.count; ++ch) {
            // Without per_item the items of a channel share one path, so f can get the same path
            // several times with different positions.
            for (std::size_t item = 0; item < items; ++item) {
                std::string path = side + std::to_string(ch) + "/" + p.what;
                // Appended in two steps: "/" + a temporary trips a false -Wrestrict at -O3.
                if (p.per_item) path.append("/").append(std::to_string(item));
                f(_where(p, ch, item), std::move(path));
            }
        }
    }
}

// Matches whole path segments: "/inputs/1" is a prefix of "/inputs/1/eq" but not of "/inputs/10".
bool _is_prefix(std::string_view whole, std::string_view part) {
    return whole.size() >= part.size() && whole.compare(0, part.size(), part) == 0 &&
           (whole.size() == part.size() || whole[part.size()] == '/');
}

}  // namespace

KnownBits known_except(const std::vector<int>& blocks) {
    KnownBits known;
    known.fill(0xFF);
    for (int b : blocks) {
        // Block numbers outside the image are skipped; the sign is tested first because the cast
        // would turn a negative one into a huge index.
        if (b < 0 || static_cast<std::size_t>(b) >= IMAGE_BLOCKS) continue;
        std::fill_n(known.begin() + static_cast<std::ptrdiff_t>(STATE_BLOCK_LEN * b),
                    STATE_BLOCK_LEN, 0);
    }
    return known;
}

// Looks at whole bytes, including bits no place uses, so a mask can fail this and still give no
// unread path.
bool all_known(const KnownBits& known) {
    return std::all_of(known.begin(), known.end(), [](std::uint8_t b) { return b == 0xFF; });
}

std::vector<int> unknown_blocks(const KnownBits& known) {
    std::vector<int> blocks;
    for (std::size_t b = 0; b < IMAGE_BLOCKS; ++b) {
        const auto first = known.begin() + static_cast<std::ptrdiff_t>(STATE_BLOCK_LEN * b);
        if (!std::all_of(first, first + STATE_BLOCK_LEN, [](std::uint8_t v) { return v == 0xFF; }))
            blocks.push_back(static_cast<int>(b));
    }
    return blocks;
}

// Only sets bits, so results of several reads can be added up in one mask.
void mark_blocks_known(KnownBits& known, const std::vector<int>& blocks) {
    for (int b : blocks) {
        if (b < 0 || static_cast<std::size_t>(b) >= IMAGE_BLOCKS) continue;
        std::fill_n(known.begin() + static_cast<std::ptrdiff_t>(STATE_BLOCK_LEN * b),
                    STATE_BLOCK_LEN, 0xFF);
    }
}

bool Unread::read(std::string_view path) const {
    return std::none_of(paths.begin(), paths.end(), [&](const std::string& p) {
        return _is_prefix(p, path) || _is_prefix(path, p);
    });
}

// Looks downwards only: a prefix that lies beneath an unread path finds nothing here, though
// read() says false for it.
std::vector<std::string> Unread::under(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& p : paths)
        if (_is_prefix(p, prefix)) out.push_back(p);
    return out;
}

Unread unread_of(const KnownBits& known) {
    Unread unread;
    if (all_known(known)) return unread;
    struct Found {
        std::size_t at;
        std::string path;
    };
    std::vector<Found> found;
    _each_place([&](const Where& w, std::string path) {
        if (!_known(known, w)) found.push_back({w.at, std::move(path)});
    });
    // Places come in table order, so they are sorted by offset. The sort is stable because values
    // that are bits of one word share an offset and should keep their order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.at < b.at; });
    // A path found at several positions stays where its lowest offset put it.
    for (auto& f : found)
        if (std::find(unread.paths.begin(), unread.paths.end(), f.path) == unread.paths.end())
            unread.paths.push_back(std::move(f.path));
    return unread;
}

std::vector<std::string> unread_paths(const std::vector<int>& blocks) {
    return unread_of(known_except(blocks)).paths;
}

// Paths must match exactly: "/inputs/1" clears nothing, and a path no place has is ignored.
KnownBits known_from_paths(const std::vector<std::string>& paths) {
    KnownBits known = all_known();
    if (paths.empty()) return known;
    _each_place([&](const Where& w, const std::string& path) {
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) return;
        // Clears only the value's own bits, so for bit 2 of a shared word the low byte goes from
        // 0xFF to 0xFB and the other channels stay known.
        for (std::size_t k = 0; k < w.width && w.at + k < known.size(); ++k)
            known[w.at + k] = static_cast<std::uint8_t>(known[w.at + k] & ~_byte_bits(w, k));
    });
    return known;
}

bool spot_known(const KnownBits& known, const Spot& spot) {
    return _known(known, {spot.at, spot.width, spot.bits});
}

std::vector<Difference> known_differences(std::vector<Difference> diffs, const KnownBits& a,
                                          const KnownBits& b) {
    std::erase_if(diffs, [&](const Difference& d) {
        return !spot_known(a, d.spot) || !spot_known(b, d.spot);
    });
    return diffs;
}

}  // namespace d73

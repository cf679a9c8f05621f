#pragma once
// Which values of the unit's settings were never read from it, as places in the page's
// preset shape: "/inputs/1/gain", "/outputs/7/eq/6", "/outputs/1/xover/hp". Pure.
//
// The mask behind them has one bit per bit of the parameter image: set where the image holds
// what the unit sent (or what was sent to it since), clear where it holds zeros or older
// values instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frame.hpp"
#include "prs/compare.hpp"
#include "prs/fields.hpp"

namespace d73 {

using KnownBits = std::array<std::uint8_t, STATE_IMAGE_LEN>;
inline constexpr std::size_t IMAGE_BLOCKS = STATE_IMAGE_LEN / STATE_BLOCK_LEN;

// Every bit known but those of the given blocks.
KnownBits known_except(const std::vector<int>& blocks);
inline KnownBits all_known() {
    return known_except({});
}
bool all_known(const KnownBits& known);
// Blocks with a bit not known, ascending.
std::vector<int> unknown_blocks(const KnownBits& known);
void mark_blocks_known(KnownBits& known, const std::vector<int>& blocks);

// The unread values of one set of settings.
struct Unread {
    std::vector<std::string> paths;  // in image order, each once

    bool empty() const { return paths.empty(); }
    // Whether the value at `path` was read: false when it is one of the paths, lies under
    // one ("/outputs/0/xover/hp/f") or holds one ("/inputs/1/eq", "/inputs/1").
    bool read(std::string_view path) const;
    // The unread paths of one channel ("/inputs/1"), in order.
    std::vector<std::string> under(std::string_view prefix) const;
};

// The places whose bits are not all known, in image order, each once.
Unread unread_of(const KnownBits& known);
// The same for whole blocks not read.
std::vector<std::string> unread_paths(const std::vector<int>& blocks);

// The mask of a set of unread paths: every bit known but those of the fields behind them.
KnownBits known_from_paths(const std::vector<std::string>& paths);

// Whether every bit of a parameter's spot is known; a spot outside the image is.
bool spot_known(const KnownBits& known, const Spot& spot);
// Drops the differences that rest on a bit either side does not know: an unread value is
// neither equal nor different.
std::vector<Difference> known_differences(std::vector<Difference> diffs, const KnownBits& a,
                                          const KnownBits& b);

}  // namespace d73

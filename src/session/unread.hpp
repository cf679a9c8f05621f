#pragma once
// Which values of the live preset rest on state blocks the unit never sent. Pure.

#include <string>
#include <vector>

namespace d73 {

// The places in the page's preset shape whose bytes lie wholly or partly in one of the
// given state blocks, as paths: "/inputs/0/gain", "/outputs/3/eq/2", "/outputs/1/xover/hp".
// In image order, each once. Blocks that hold nothing decoded give none.
std::vector<std::string> unread_paths(const std::vector<int>& blocks);

}  // namespace d73

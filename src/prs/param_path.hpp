#pragma once
// The name of each parameter of the unit's memory that does not change with the channel's
// name or the page's words: its path ("in/2/gain", "out/1/mix/3", "in/1/mute"). Pure.

#include <string>

#include "prs/compare.hpp"

namespace d73 {

// The path of the parameter at an image spot; empty for bytes no parameter covers.
std::string param_path(const Spot& spot);

}  // namespace d73

#pragma once
// A step of the preset reader that tests reach on its own; not for other callers.

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "protocol/frame.hpp"

namespace d73 {

// `n_bands` EQ band records from `eq_base` in the parameter area, with their bypass bits.
nlohmann::ordered_json _decode_eq(ByteView params, std::size_t eq_base, std::uint16_t bypass_mask,
                                  std::size_t n_bands);

}  // namespace d73

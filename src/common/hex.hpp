#pragma once
// Bytes as lowercase hex pairs without separators: how frames are logged and how the preset
// reader shows a channel's parameter bytes.

#include <cstdint>
#include <span>
#include <string>

namespace d73 {

std::string hex(std::span<const std::uint8_t> bytes);

}  // namespace d73

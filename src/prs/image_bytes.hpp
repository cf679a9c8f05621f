#pragma once
// Reading fixed-size fields out of a byte buffer that may end early: a byte beyond the
// buffer reads as 0, so a short buffer decodes like one padded with zeros.

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/frame.hpp"

namespace d73 {

inline std::uint8_t byte_at(ByteView buf, std::size_t off) {
    return off < buf.size() ? buf[off] : 0;
}

// u16 little-endian.
inline std::uint16_t u16_at(ByteView buf, std::size_t off) {
    return static_cast<std::uint16_t>(byte_at(buf, off) | (byte_at(buf, off + 1) << 8));
}

// A text field: bytes up to the first NUL or the field's end, as Latin-1 (UTF-8 result).
// Only the bytes that exist are read.
std::string text_at(ByteView buf, std::size_t off, std::size_t length);

}  // namespace d73

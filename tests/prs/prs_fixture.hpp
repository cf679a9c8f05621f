#pragma once
// Small helpers to build preset bytes in memory.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "protocol/frame.hpp"
#include "prs/layout.hpp"
#include "tools/base_preset.hpp"

namespace d73::test {

// Absolute offset of a parameter-area field of input i / output j (0-based).
inline std::size_t in_param(int i, std::size_t off) {
    return INPUT_BASE + INPUT_STRIDE * static_cast<std::size_t>(i) + NAME_LEN + off;
}
inline std::size_t out_param(int j, std::size_t off) {
    return OUTPUT_BASE + OUTPUT_STRIDE * static_cast<std::size_t>(j) + NAME_LEN + off;
}

// The magic followed by zeros.
inline Bytes blank_prs(std::size_t size = PRS_FILE_LEN) {
    Bytes b(size, 0);
    std::copy_n(MAGIC.begin(), std::min(MAGIC_LEN, size), b.begin());
    return b;
}

inline Bytes seed_prs() {
    return tools::make_base_preset();
}

inline void put_u16(Bytes& b, std::size_t off, unsigned v) {
    b[off] = static_cast<std::uint8_t>(v & 0xFF);
    b[off + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

inline void put(Bytes& b, std::size_t off, std::initializer_list<int> bytes) {
    for (int v : bytes) b[off++] = static_cast<std::uint8_t>(v);
}

inline void put_text(Bytes& b, std::size_t off, std::string_view text) {
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(off));
}

}  // namespace d73::test

#pragma once
// Program-side frames for the emulator's tests, built here on purpose: the emulator must
// accept what the protocol says, not what our own builder happens to produce.

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace d73::sim::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes request(std::uint8_t cmd, const Bytes& data = {}) {
    const std::size_t n = data.size();
    Bytes f(n + 9, 0);
    const std::uint8_t head[6] = {0x10, 0x02, 0x00, 0x01, static_cast<std::uint8_t>(n + 1), cmd};
    for (std::size_t k = 0; k < 6; ++k) f[k] = head[k];
    for (std::size_t k = 0; k < n; ++k) f[6 + k] = data[k];
    f[6 + n] = 0x10;
    f[7 + n] = 0x03;
    for (std::size_t k = 0; k < n + 8; ++k) f[8 + n] ^= f[k];
    return f;
}

// "10 02 00 01 ..." -> bytes
inline Bytes hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) out.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
    return out;
}

inline int u16(const Bytes& m, std::size_t at) {
    return m[at] | (m[at + 1] << 8);
}

}  // namespace d73::sim::testing

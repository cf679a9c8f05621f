#include "common/hex.hpp"

namespace d73 {

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    // Sized once and written in place: every frame line and preset record passes here.
    std::string out(bytes.size() * 2, '\0');
    char* at = out.data();
    for (std::uint8_t b : bytes) {
        *at++ = DIGITS[b >> 4];
        *at++ = DIGITS[b & 0x0F];
    }
    return out;
}

}  // namespace d73

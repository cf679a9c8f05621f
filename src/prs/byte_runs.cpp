/*
 * Compares and counts bytes eight at a time, with a bytewise tail for what doesn't fill a word.
 * Both counters reduce their question to counting nonzero bytes: inversion turns FF into zero, and
 * XOR turns equal bytes into zero. Where two views differ in length, only the common part is
 * examined.
 */
#include "prs/byte_runs.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace d73 {
namespace {

std::uint64_t word_at(const std::uint8_t* p) {
    std::uint64_t w;
    // memcpy allows p to have any alignment; all eight bytes must be readable.
    std::memcpy(&w, p, sizeof w);
    return w;
}

// How many of n bytes are not zero once `word(k)` has mapped the eight from k. Each byte's
// top bit tells whether it was zero; the per-byte tallies are summed every 255 words.
template <class Word, class Byte>
std::size_t count_nonzero(std::size_t n, Word word, Byte byte) {
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
    constexpr std::uint64_t LANES = 0x00FF00FF00FF00FFULL;
    std::size_t count = 0;
    std::size_t k = 0;
    while (k + 8 <= n) {
        std::uint64_t tally = 0;
        for (int round = 0; round < 255 && k + 8 <= n; ++round, k += 8) {
            const std::uint64_t w = word(k);
            // Adding 7F sets the top bit for any nonzero low seven bits, and OR with w catches 80
            // itself. The sum is at most FE, so no carry reaches the next byte.
            tally += ((((w & LOW7) + LOW7) | w) & HIGH) >> 7;
        }
        // Each byte tally is at most 255. They are widened to four 16-bit lanes, and the
        // multiplication adds these up in the top lane: at most 8 * 255 = 2040, so nothing
        // overflows.
        const std::uint64_t pairs = (tally & LANES) + ((tally >> 8) & LANES);
        count += static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
    }
    for (; k < n; ++k) count += byte(k) != 0 ? 1 : 0;
    return count;
}

}  // namespace

std::size_t count_not_ff(ByteView bytes) {
    const std::uint8_t* p = bytes.data();
    return count_nonzero(
        bytes.size(), [p](std::size_t k) { return ~word_at(p + k); },
        [p](std::size_t k) { return static_cast<std::uint8_t>(~p[k]); });
}

std::size_t count_differing(ByteView a, ByteView b) {
    const std::uint8_t* pa = a.data();
    const std::uint8_t* pb = b.data();
    return count_nonzero(
        std::min(a.size(), b.size()),
        [pa, pb](std::size_t k) { return word_at(pa + k) ^ word_at(pb + k); },
        [pa, pb](std::size_t k) { return static_cast<std::uint8_t>(pa[k] ^ pb[k]); });
}

std::size_t first_differing(ByteView a, ByteView b, std::size_t from) {
    const std::size_t n = std::min(a.size(), b.size());
    // A start at or past the common length comes back unchanged; otherwise a result of n means no
    // difference was found.
    if (from >= n) return from;
    std::size_t k = from;
    while (k + 8 <= n && word_at(a.data() + k) == word_at(b.data() + k)) k += 8;
    while (k < n && a[k] == b[k]) ++k;
    return k;
}

}  // namespace d73

/*
 * Number rules behind the conversions: each function rounds or truncates while the value is still
 * a double and casts only once the range is known to fit. checked_round and whole_part share
 * _to_ll for that last step, while clamped_round pins the value to its bounds instead of refusing
 * it.
 */
#include "protocol/rounding.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "protocol/frame.hpp"

namespace d73 {
namespace {

// 2^63: the first double above every long long; -2^63 itself still fits.
constexpr double LL_LIMIT = 9223372036854775808.0;

long long _to_ll(double r, double original, std::string_view what) {
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // The cast below is undefined for a double outside the range.
    if (!(r >= -LL_LIMIT && r < LL_LIMIT)) {
        throw ProtocolError(std::string(what) + " out of range: " + number_text(original));
    }
    return static_cast<long long>(r);
}

}  // namespace

std::string number_text(double x) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

double require_finite(double x, std::string_view what) {
    if (!std::isfinite(x)) {
        throw ProtocolError(std::string(what) + " is not a finite number: " + number_text(x));
    }
    return x;
}

double round_half_even(double x) {
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(x);
}

double round_to(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    // printf rounds the exact binary value, ties to even; the largest double needs 309
    // integer digits.
    char buf[512];
    // 0.125 is exact in binary, so with two decimals it is a true tie and gives 0.12.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    return std::strtod(buf, nullptr);
}

long long checked_round(double x, std::string_view what) {
    require_finite(x, what);
    return _to_ll(std::nearbyint(x), x, what);
}

long long whole_part(double x, std::string_view what) {
    require_finite(x, what);
    return _to_ll(std::trunc(x), x, what);
}

std::uint16_t low16(long long v) {
    // Going through unsigned makes the wrap well defined: -1 gives 65535 and 65537 gives 1.
    return static_cast<std::uint16_t>(static_cast<unsigned long long>(v) & 0xFFFFu);
}

long long clamped_round(double x, long long lo, long long hi, std::string_view what) {
    if (std::isnan(x)) throw ProtocolError(std::string(what) + " is not a number: nan");
    double r = std::nearbyint(x);
    if (r <= static_cast<double>(lo)) return lo;
    if (r >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(r);
}

}  // namespace d73

#pragma once
// Number rules shared by every conversion. "Rounded" is ties-to-even; "rounded to n
// decimals" is ties-to-even on the exact binary value of the double. Nothing turns a NaN,
// an infinity or an out-of-range double into an integer: that is refused as bad input.

#include <cstdint>
#include <string_view>

namespace d73 {

double round_half_even(double x);                 // std::nearbyint in the default mode
double round_to(double x, int decimals);          // format with %.*f and read back
// Refuses (ProtocolError naming `what`) NaN, infinities and values outside long long.
long long checked_round(double x, std::string_view what = "value");   // rounded
long long whole_part(double x, std::string_view what = "value");      // truncated toward zero
std::uint16_t low16(long long v);                 // two's complement low 16 bits
long long clamp_ll(long long v, long long lo, long long hi);

}  // namespace d73

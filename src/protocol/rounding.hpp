#pragma once
// Number rules shared by every conversion. "Rounded" is ties-to-even; "rounded to n
// decimals" is ties-to-even on the exact binary value of the double. Nothing turns a NaN,
// an infinity or an out-of-range double into an integer: that is refused as bad input.

#include <cstdint>
#include <string>
#include <string_view>

namespace d73 {

double round_half_even(double x);         // std::nearbyint in the default mode
double round_to(double x, int decimals);  // format with %.*f and read back
// Refuses (ProtocolError naming `what`) NaN, infinities and values outside long long.
long long checked_round(double x, std::string_view what = "value");  // rounded
long long whole_part(double x, std::string_view what = "value");     // truncated toward zero
std::uint16_t low16(long long v);                                    // two's complement low 16 bits

// Rounded, then clamped into lo-hi while still a double, so no magnitude can overflow;
// refuses NaN. Infinities clamp: they arise only from finite arguments that overflowed in
// an encoder's arithmetic, whose own argument is checked with require_finite.
long long clamped_round(double x, long long lo, long long hi, std::string_view what = "value");
// Refuses NaN and infinities (ProtocolError naming `what`); returns x.
double require_finite(double x, std::string_view what = "value");
// Shortest text that reads back as the same double, for error messages.
std::string number_text(double x);

}  // namespace d73

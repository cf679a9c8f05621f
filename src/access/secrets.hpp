#pragma once
// Secrets and their hashes: random tokens and codes from the system's generator, SHA-256
// for tokens (256 random bits need no slow hash), a salted slow hash for a PIN (a few
// digits would fall to a fast one), and comparisons that take the same time whatever
// the bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace d73::access {

// n random bytes as lowercase hex. Throws std::runtime_error when the generator fails.
std::string random_hex(std::size_t n);
// A random number of `digits` decimal digits, leading zeros kept, evenly spread.
std::string random_digits(int digits);

// SHA-256 of text, as lowercase hex.
std::string sha256_hex(std::string_view text);
// The SHA-256 of DER bytes as the browsers show a certificate's: "AB:CD:...".
std::string colon_fingerprint(std::string_view der);

// The slow salted hash of a PIN, as lowercase hex.
std::string pin_hash(std::string_view pin, std::string_view salt_hex);

// Equal length and bytes, in a time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace d73::access

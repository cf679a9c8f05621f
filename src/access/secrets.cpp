/*
 * Draws random tokens and codes from OpenSSL's generator and turns secrets into hex digests. Both
 * random functions fill their buffers through one helper that throws if the generator fails, so
 * neither ever returns predictable bytes. Digests leave as lowercase hex, and the fingerprint only
 * regroups such a digest.
 */
#include "access/secrets.hpp"

#include <array>
#include <cctype>
#include <span>
#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "common/hex.hpp"

namespace d73::access {
namespace {

// Slow enough that trying every 8-digit PIN takes days, quick enough for one unlock.
constexpr int PIN_HASH_ROUNDS = 200000;

std::string _hex(const unsigned char* data, std::size_t size) {
    return hex(std::span<const std::uint8_t>(data, size));
}

void _random(unsigned char* out, std::size_t n) {
    if (RAND_bytes(out, static_cast<int>(n)) != 1)
        throw std::runtime_error("the system's random generator failed");
}

}  // namespace

std::string random_hex(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    _random(bytes.data(), n);
    const std::string out = _hex(bytes.data(), n);
    // Wiped after the hex is made; a plain memset just before the vector is freed could be
    // optimised away.
    OPENSSL_cleanse(bytes.data(), n);
    return out;
}

// Maps a 32-bit draw onto the range by remainder, so digits must stay at nine or fewer for the
// range to fit the draw. For 8 digits the limit is 4199999999, which leaves exactly 42 full ranges
// of 100000000.
std::string random_digits(int digits) {
    std::uint64_t range = 1;
    for (int i = 0; i < digits; ++i) range *= 10;
    // Values from the top partial range are drawn again, so each code is equally likely.
    const std::uint64_t limit = UINT32_MAX - (static_cast<std::uint64_t>(UINT32_MAX) + 1) % range;
    std::uint32_t value = 0;
    do {
        _random(reinterpret_cast<unsigned char*>(&value), sizeof value);
    } while (value > limit);
    std::string out(static_cast<std::size_t>(digits), '0');
    std::uint64_t v = value % range;
    // Filled from the last place backwards: 42 with four digits gives "0042".
    for (int i = digits - 1; i >= 0; --i, v /= 10)
        out[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
    return out;
}

std::string sha256_hex(std::string_view text) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return _hex(digest.data(), digest.size());
}

std::string colon_fingerprint(std::string_view der) {
    const std::string hex = sha256_hex(der);
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i) out += ':';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i])));
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i + 1])));
    }
    return out;
}

// The salt goes in as its hex characters, not as decoded bytes. Decoding it, or changing the round
// count, gives a different hash for the same PIN.
std::string pin_hash(std::string_view pin, std::string_view salt_hex) {
    std::array<unsigned char, 32> out{};
    if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()),
                          reinterpret_cast<const unsigned char*>(salt_hex.data()),
                          static_cast<int>(salt_hex.size()), PIN_HASH_ROUNDS, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("the PIN could not be hashed");
    return _hex(out.data(), out.size());
}

// Unequal lengths return at once, so only the contents are compared in constant time.
bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace d73::access

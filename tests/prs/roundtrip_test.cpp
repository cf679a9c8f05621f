// apply_state of a file's own preset into that file changes no byte.

#include <gtest/gtest.h>

#include <random>

#include "prs/prs_parser.hpp"
#include "prs/prs_writer.hpp"
#include "prs_fixture.hpp"

namespace d73 {
namespace {

using test::in_param;
using test::out_param;
using test::put_u16;

// Decodes a file and applies the resulting preset to a PrsFile holding the same bytes, so a
// difference in buf means that a field decoded and encoded to another value. The tests run this on
// the seed, on random files limited to values that survive the trip, and on a file with values
// that do not.
Bytes roundtrip(const Bytes& file) {
    PrsFile prs = PrsFile::from_bytes(file);
    apply_state(prs, read_preset_bytes(file, "rt.prs").preset);
    return prs.buf;
}

void expect_same(const Bytes& got, const Bytes& want, unsigned seed) {
    ASSERT_EQ(got.size(), want.size());
    // The size check above keeps got[k] in range. A failed ASSERT leaves only this helper, so the
    // random test goes on with its next seed.
    for (std::size_t k = 0; k < want.size(); ++k) {
        ASSERT_EQ(got[k], want[k]) << "seed " << seed << ", byte " << k;
    }
}

TEST(PrsRoundTrip, SeedTemplateReproducesItself) {
    expect_same(roundtrip(test::seed_prs()), test::seed_prs(), 0);
}

// Random values everywhere, kept inside what the record carries back exactly: names without
// bytes after their NUL, gains and mix levels up to 400, polarity 0 or 1, frequencies with
// a finite value in Hz.
Bytes random_preset(unsigned seed) {
    std::mt19937 rng(seed);
    const auto u = [&](unsigned lo, unsigned hi) {
        return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
    };
    // About half the files have the full length; the others run from the minimum to 70000 bytes
    // beyond it, so both short files and files with a tail occur.
    Bytes b(u(0, 1) ? PRS_FILE_LEN : MIN_PRS_LEN + u(0, 70000), 0);
    for (auto& byte : b) byte = static_cast<std::uint8_t>(u(0, 255));
    // This has to follow the random fill, which overwrites the whole buffer.
    std::copy(MAGIC.begin(), MAGIC.end(), b.begin());

    const auto name = [&](std::size_t off, std::size_t len) {
        // With n equal to len the name fills its field and has no NUL at all; with n = 0 the field
        // is all zeros.
        const std::size_t n = u(0, static_cast<unsigned>(len));
        for (std::size_t k = 0; k < len; ++k)
            b[off + k] = k < n ? static_cast<std::uint8_t>(u(1, 255)) : 0;
    };
    // Half the draws stay within 0..400, which a draw over the full range would seldom hit.
    const auto freq = [&](std::size_t off) { put_u16(b, off, u(0, 1) ? u(0, 400) : u(0, 30695)); };
    const auto eq = [&](std::size_t base, std::size_t n) {
        // A band takes 6 bytes with its frequency at byte 2, so band 1 of an input has it at 56 +
        // 6 + 2 = 64.
        for (std::size_t k = 0; k < n; ++k) freq(base + 6 * k + 2);
    };
    for (int i = 0; i < 4; ++i) {
        name(INPUT_BASE + INPUT_STRIDE * static_cast<std::size_t>(i), NAME_LEN);
        put_u16(b, in_param(i, 122), u(0, 400));
        b[in_param(i, 124)] = static_cast<std::uint8_t>(u(0, 1));
        eq(in_param(i, 56), 8);
        // One time in four the ratio lies in 0..15; otherwise the random 16-bit value stays, so
        // ratios outside the table are covered too.
        if (u(0, 3) == 0) put_u16(b, in_param(i, 104), u(0, 15));
    }
    for (int j = 0; j < 8; ++j) {
        name(OUTPUT_BASE + OUTPUT_STRIDE * static_cast<std::size_t>(j), NAME_LEN);
        put_u16(b, out_param(j, 92), u(0, 400));
        b[out_param(j, 94)] = static_cast<std::uint8_t>(u(0, 1));
        for (int k = 0; k < 4; ++k)
            put_u16(b, out_param(j, 2 + 2 * static_cast<std::size_t>(k)), u(0, 400));
        freq(out_param(j, 12));
        freq(out_param(j, 14));
        if (u(0, 1)) b[out_param(j, 16)] = static_cast<std::uint8_t>(u(0, 20));
        eq(out_param(j, 28), 9);
    }
    return b;
}

TEST(PrsRoundTrip, RandomFilesReproduceThemselves) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const Bytes file = random_preset(seed);
        expect_same(roundtrip(file), file, seed);
    }
}

TEST(PrsRoundTrip, FieldsTheRecordCannotCarryChangeAsDocumented) {
    Bytes file = test::seed_prs();
    test::put_text(file, INPUT_BASE, std::string("AB\0CDEF\0", 8));  // bytes after the NUL
    put_u16(file, in_param(1, 122), 401);                            // gain above the scale
    file[out_param(2, 94)] = 7;                                      // polarity byte 7
    put_u16(file, out_param(3, 12), 65506);                          // 10 Hz written as -30
    const Bytes got = roundtrip(file);
    // The frequency at output 3 is not adjusted in want: 65506 must come back as it is.
    Bytes want = file;
    test::put_text(want, INPUT_BASE, std::string("AB\0\0\0\0\0\0", 8));
    put_u16(want, in_param(1, 122), 400);
    want[out_param(2, 94)] = 1;
    expect_same(got, want, 0);
}

}  // namespace
}  // namespace d73

// Damaged and random input never crashes the reader: it decodes or fails with PrsError.

#include <gtest/gtest.h>

#include <random>

#include "prs/preset_record.hpp"
#include "prs/prs_parser.hpp"
#include "prs/text_forms.hpp"
#include "prs_fixture.hpp"
#include "tools/prs_inspect.hpp"

namespace d73 {
namespace {

// Pushes a byte string through the reader, the JSON record and the text summary, accepting a
// complete result or a PrsError; another exception fails the test. The callers supply cut-down
// seeds and random buffers, the latter from a fixed generator seed.
void decode_or_refuse(const Bytes& b) {
    try {
        const PresetFile file = read_preset_bytes(b, "fuzz.prs");
        const std::string dumped = dump_json(preset_record(file));
        // JSON has no spelling for NaN or infinity, so neither may reach the dump.
        ASSERT_EQ(dumped.find("NaN"), std::string::npos);
        ASSERT_EQ(dumped.find("Infinity"), std::string::npos);
        (void)tools::summary(file);
    } catch (const PrsError&) {
    }
}

TEST(PrsRobustness, EveryTruncationOfTheSeedDecodesOrIsRefused) {
    const Bytes seed = test::seed_prs();
    for (std::size_t n = 0; n <= 1700; ++n)
        decode_or_refuse(Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n)));
    for (std::size_t n : {1572u, 1573u, 40000u, 67107u})
        decode_or_refuse(Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n)));
}

TEST(PrsRobustness, RandomBytesBehindTheMagicDecode) {
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 3000)(rng);
        Bytes b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        // Even rounds get past the magic check to the field decoders. The min keeps the copy
        // inside buffers shorter than the magic, down to n = 0.
        if (round % 2 == 0) std::copy_n(MAGIC.begin(), std::min(MAGIC_LEN, n), b.begin());
        decode_or_refuse(b);
    }
    Bytes all_ff(PRS_FILE_LEN, 0xFF);
    std::copy(MAGIC.begin(), MAGIC.end(), all_ff.begin());
    decode_or_refuse(all_ff);
}

}  // namespace
}  // namespace d73

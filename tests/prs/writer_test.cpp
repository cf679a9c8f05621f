// Patching a template in memory: each setter changes exactly its own bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "prs/prs_writer.hpp"
#include "prs_fixture.hpp"

namespace d73 {
namespace {

using test::in_param;
using test::out_param;

// A template whose every byte is distinct from its neighbours' pattern, so that a stray
// write anywhere shows up in the whole-buffer comparison.
int pattern_at(std::size_t k) {
    // Adjacent bytes differ by 7 modulo 256, and because 7 is odd the sequence repeats after 256
    // bytes. Offset 1473 gives 0x4A, so bit 0 there starts clear for the EQ bypass case.
    return static_cast<int>((k * 7 + 3) & 0xFF);
}

// Filling starts after the magic, because PrsFile::from_bytes refuses a buffer without it.
Bytes patterned() {
    Bytes b = test::seed_prs();
    for (std::size_t k = MAGIC_LEN; k < b.size(); ++k)
        b[k] = static_cast<std::uint8_t>(pattern_at(k));
    return b;
}

// The offset is absolute within the file. The bytes are ints so that computed values such as
// pattern_at(...) | 0x02 can stand in a braced list without a narrowing error; the test casts them
// to uint8_t.
struct SetterCase {
    const char* what;
    std::function<void(PrsFile&)> call;
    std::size_t offset;
    std::vector<int> bytes;  // expected there; every other byte keeps the template's value
};

class PrsWriterSetter : public ::testing::TestWithParam<SetterCase> {};

// Laying the expected bytes over the untouched template lets one comparison check both the value
// written and the absence of stray writes.
TEST_P(PrsWriterSetter, WritesOnlyItsOwnBytes) {
    const auto& c = GetParam();
    const Bytes before = patterned();
    PrsFile prs = PrsFile::from_bytes(before);
    c.call(prs);
    Bytes expected = before;
    for (std::size_t k = 0; k < c.bytes.size(); ++k)
        expected[c.offset + k] = static_cast<std::uint8_t>(c.bytes[k]);
    // Sizes must match before the loop indexes both buffers. ASSERT then stops at the first
    // differing byte instead of reporting each one.
    ASSERT_EQ(prs.buf.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(prs.buf[k], expected[k]) << c.what << ": byte " << k;
    }
}

// Bytes of a little-endian u16.
std::vector<int> le(unsigned v) {
    // Low byte first: le(400) gives {0x90, 0x01}. The high part is not masked, so v should fit in
    // 16 bits; a negative value is passed as its two's complement, 65506 for -30.
    return {static_cast<int>(v & 0xFF), static_cast<int>(v >> 8)};
}

// Gains near 0 dB follow 280 + 10 * dB, so -6 dB is 220; results stop at 0 and 400, and halves go
// to the even number (80.5 to 80, 279.5 to 280). Delay is 96 steps per ms cut to 16 bits: 700 * 96
// = 67200, less 65536 leaves 1664. EQ gain is 120 + 10 * dB and may go negative: -15 dB gives -30.
// Frequency is 100 * log10(f / 20), rounded: 1000 Hz gives 170, 10 Hz gives -30.
INSTANTIATE_TEST_SUITE_P(
    Setters, PrsWriterSetter,
    ::testing::Values(
        SetterCase{"gain +20 dB", [](PrsFile& p) { p.set_gain(false, 0, 20); }, 160, le(400)},
        SetterCase{"gain -100 dB", [](PrsFile& p) { p.set_gain(false, 1, -100); }, 298, le(0)},
        SetterCase{"gain -19.95 dB", [](PrsFile& p) { p.set_gain(true, 0, -19.95); }, 682, le(80)},
        SetterCase{"gain -0.05 dB", [](PrsFile& p) { p.set_gain(true, 7, -0.05); }, out_param(7, 92), le(280)},
        SetterCase{"delay 700 ms keeps low bits", [](PrsFile& p) { p.set_delay(false, 0, 700); }, 164, le(1664)},
        SetterCase{"delay 682.656 ms", [](PrsFile& p) { p.set_delay(true, 0, 682.65625); }, 686, le(65535)},
        SetterCase{"polarity inverted", [](PrsFile& p) { p.set_polarity(false, 3, true); }, in_param(3, 124), {1}},
        SetterCase{"output polarity normal", [](PrsFile& p) { p.set_polarity(true, 0, false); }, 684, {0}},
        SetterCase{"mute input 2 only bit 1", [](PrsFile& p) { p.set_mute(false, 1, true); }, 1446,
                   le(static_cast<unsigned>(pattern_at(1446) | 0x02 | (pattern_at(1447) << 8)))},
        SetterCase{"unmute output 3 only bit 2", [](PrsFile& p) { p.set_mute(true, 2, false); }, 1448,
                   le(static_cast<unsigned>((pattern_at(1448) & ~0x04) | (pattern_at(1449) << 8)))},
        SetterCase{"EQ gain, freq, Q", [](PrsFile& p) { p.set_eq_band(false, 0, 0, {.gain_db = -15, .freq_hz = 1000, .q = 25.5}); },
                   in_param(0, 56), {0xE2, 0xFF, 170, 0, 255}},
        SetterCase{"EQ 10 Hz stored negative", [](PrsFile& p) { p.set_eq_band(true, 7, 8, {.freq_hz = 10}); },
                   out_param(7, 28 + 6 * 8 + 2), le(65506)},
        SetterCase{"EQ type name then index", [](PrsFile& p) { p.set_eq_band(true, 1, 3, {.type_name = "HP-12", .type_idx = 2}); },
                   out_param(1, 28 + 6 * 3 + 5), {2}},
        SetterCase{"EQ type index truncated", [](PrsFile& p) { p.set_eq_band(true, 1, 3, {.type_idx = 6.9}); },
                   out_param(1, 28 + 6 * 3 + 5), {6}},
        SetterCase{"EQ bypass only the band's bit", [](PrsFile& p) { p.set_eq_band(true, 7, 8, {.bypassed = true}); },
                   1472, le(static_cast<unsigned>(pattern_at(1472) | ((pattern_at(1473) | 0x01) << 8)))},
        SetterCase{"matrix db only", [](PrsFile& p) { p.set_matrix(0, 3, {.db = -6}); }, out_param(0, 8), le(220)},
        SetterCase{"matrix assign sets bit", [](PrsFile& p) { p.set_matrix(2, 1, {.assigned = true}); },
                   out_param(2, 0), {pattern_at(out_param(2, 0)) | 0x02}},
        SetterCase{"matrix clear on clear bit", [](PrsFile& p) { p.set_matrix(2, 1, {.assigned = false}); },
                   out_param(2, 0), {pattern_at(out_param(2, 0))}},
        SetterCase{"matrix clear on set bit", [](PrsFile& p) { p.set_matrix(2, 3, {.assigned = false}); },
                   out_param(2, 0), {pattern_at(out_param(2, 0)) & ~0x08}},
        SetterCase{"xover freqs", [](PrsFile& p) { p.set_xover(4, {.hpf_freq = 100, .lpf_freq = 20000}); },
                   out_param(4, 12), {70, 0, 0x2C, 0x01}},
        SetterCase{"xover names then index", [](PrsFile& p) {
                       // Both a name and an index are given for the low-pass, and index 20 ends up
                       // in the file, so the index wins. LR-24 resolves to index 10. Gate times in
                       // the next cases are rounded half to even, lowered by 1 and stopped at 0,
                       // then stored as attack, release, hold: 1.5, 10.5 and 2.5 ms become 1, 9
                       // and 1.
                       p.set_xover(4, {.hpf_slope = "LR-24", .lpf_slope = "off", .lpf_slope_idx = 20});
                   }, out_param(4, 16), {10, 20}},
        SetterCase{"gate times 0, 0.5, 1", [](PrsFile& p) { p.set_gate(0, {.attack_ms = 0, .hold_ms = 0.5, .release_ms = 1}); },
                   in_param(0, 0), {0, 0, 0, 0, 0, 0}},
        SetterCase{"gate times 1.5, 2.5, 10.5", [](PrsFile& p) { p.set_gate(2, {.attack_ms = 1.5, .hold_ms = 2.5, .release_ms = 10.5}); },
                   in_param(2, 0), {1, 0, 9, 0, 1, 0}},
        SetterCase{"gate -100 dB", [](PrsFile& p) { p.set_gate(1, {.threshold_db = -100}); }, in_param(1, 6), le(65516)},
        SetterCase{"comp ratio, thresh, times", [](PrsFile& p) {
                       // The file order is ratio, attack, release, knee, threshold. Times are
                       // stored less 1, and the threshold as (dB + 90) * 2, so -10.5 dB gives 159.
                       // The knee is not passed, so its two bytes keep the pattern. The knee cases
                       // that follow round half to even and stay within 0 to 12.
                       p.set_compressor(3, {.ratio_idx = 9, .threshold_db = -10.5, .attack_ms = 10, .release_ms = 100});
                   }, in_param(3, 104), {9, 0, 9, 0, 99, 0, pattern_at(in_param(3, 110)),
                                         pattern_at(in_param(3, 111)), 159, 0}},
        SetterCase{"comp knee 12.5", [](PrsFile& p) { p.set_compressor(0, {.knee_db = 12.5}); }, in_param(0, 110), le(12)},
        SetterCase{"comp knee 13", [](PrsFile& p) { p.set_compressor(0, {.knee_db = 13}); }, in_param(0, 110), le(12)},
        SetterCase{"comp knee -1", [](PrsFile& p) { p.set_compressor(0, {.knee_db = -1}); }, in_param(0, 110), le(0)},
        SetterCase{"comp knee 1.5", [](PrsFile& p) { p.set_compressor(0, {.knee_db = 1.5}); }, in_param(0, 110), le(2)},
        SetterCase{"comp type masked", [](PrsFile& p) { p.set_compressor(0, {.comp_type = 258}); }, in_param(0, 117), {2}},
        SetterCase{"limiter knee -1", [](PrsFile& p) { p.set_limiter(0, {.knee_db = -1}); }, out_param(0, 88), le(65535)},
        SetterCase{"limiter ratio 70000", [](PrsFile& p) { p.set_limiter(0, {.ratio_idx = 70000}); }, out_param(0, 82), le(4464)},
        SetterCase{"limiter thresh, times", [](PrsFile& p) {
                       // Same order and formulas as the compressor: 20 dB gives 220. The limiter's
                       // knee has no floor at zero, though, so -1 is stored as 65535, and a ratio
                       // of 70000 keeps its low 16 bits, 4464.
                       p.set_limiter(5, {.threshold_db = 20, .attack_ms = 2, .release_ms = 3});
                   }, out_param(5, 84), {1, 0, 2, 0, pattern_at(out_param(5, 88)),
                                         pattern_at(out_param(5, 89)), 220, 0}},
        SetterCase{"link mask 0x1FF", [](PrsFile& p) { p.set_link_mask(false, 0, 0x1FF); }, 166, {0xFF}},
        SetterCase{"link mask -1", [](PrsFile& p) { p.set_link_mask(true, 7, -1); }, 1444, {0xFF}},
        SetterCase{"name of 10 characters", [](PrsFile& p) { p.set_name(false, 0, "ABCDEFGHIJ"); }, 30,
                   {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        SetterCase{"empty name", [](PrsFile& p) { p.set_name(true, 7, ""); }, OUTPUT_BASE + 7 * 108, {0, 0, 0, 0, 0, 0, 0, 0}},
        SetterCase{"Latin-1 name", [](PrsFile& p) { p.set_name(true, 0, "Caf\u00e9"); }, OUTPUT_BASE,
                   {'C', 'a', 'f', 0xE9, 0, 0, 0, 0}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The range is not checked, so off + n must not pass the end of b.
Bytes region(const Bytes& b, std::size_t off, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(off),
                 b.begin() + static_cast<std::ptrdiff_t>(off + n));
}

// A call with several members is not atomic: they are written one after another, and those before
// the failing one stay in the buffer.
TEST(PrsWriter, AFailingWriteKeepsTheEarlierWritesOfItsCall) {
    const Bytes before = patterned();
    PrsFile prs = PrsFile::from_bytes(before);
    // A band takes 6 bytes: gain and frequency as u16, then one byte each for Q and type. This is
    // band 2 of input 1.
    const std::size_t base = in_param(1, 56 + 6 * 2);
    // Q is stored times ten in one byte, so 25.6 needs 256 and does not fit, while 25.5 gives 255
    // and does.
    EXPECT_THROW(
        prs.set_eq_band(false, 1, 2, {.gain_db = 3, .freq_hz = 2000, .q = 25.6, .type_idx = 1}),
        PrsError);
    // 3 dB is 120 + 30 = 150, and 2000 Hz is 200. The type byte is unchanged as well, although
    // type_idx 1 is valid, because the exception comes first.
    EXPECT_EQ(region(prs.buf, base, 6),
              (Bytes{150, 0, 200, 0, before[base + 4], before[base + 5]}));

    EXPECT_THROW(prs.set_eq_band(false, 1, 2, {.type_name = "Notch"}), PrsError);
    EXPECT_THROW(prs.set_eq_band(false, 1, 2, {.type_idx = 256}), PrsError);
    // Zero has no logarithm, hence no position on the frequency scale.
    EXPECT_THROW(prs.set_xover(0, {.hpf_freq = 0}), std::exception);
    EXPECT_THROW(prs.set_xover(0, {.hpf_slope = "LR-99"}), PrsError);
    EXPECT_EQ(region(prs.buf, base, 6),
              (Bytes{150, 0, 200, 0, before[base + 4], before[base + 5]}));
    // These six bytes hold both crossover frequencies and both slope indices.
    EXPECT_EQ(region(prs.buf, out_param(0, 12), 6), region(before, out_param(0, 12), 6));
}

// The four characters before U+20AC are valid Latin-1, so the unchanged buffer shows that the
// whole name is converted before its first byte is written.
TEST(PrsWriter, ANameOutsideLatin1LeavesTheFieldAlone) {
    const Bytes before = patterned();
    PrsFile prs = PrsFile::from_bytes(before);
    EXPECT_THROW(prs.set_name(false, 2, "Sub \u20ac"), PrsError);
    EXPECT_THROW(prs.set_name(false, 2, std::string("\xff\xfe", 2)), PrsError);  // not UTF-8
    EXPECT_EQ(prs.buf, before);
}

// Valid numbers are 0 to 3 for inputs, 0 to 7 for outputs, and bands 0 to 7 on an input but 0 to 8
// on an output. Without the check, gain for input 4 would land at 160 + 4 * 138 = 712, inside the
// output area.
TEST(PrsWriter, ChannelAndBandNumbersOutsideTheFileAreRefused) {
    const Bytes before = patterned();
    PrsFile prs = PrsFile::from_bytes(before);
    EXPECT_THROW(prs.set_gain(false, 4, 0), PrsError);
    EXPECT_THROW(prs.set_gain(true, 8, 0), PrsError);
    EXPECT_THROW(prs.set_name(true, -1, "x"), PrsError);
    EXPECT_THROW(prs.set_mute(false, 4, true), PrsError);
    EXPECT_THROW(prs.set_eq_band(false, 0, 8, {.gain_db = 0}), PrsError);
    EXPECT_THROW(prs.set_eq_band(true, 0, 9, {.gain_db = 0}), PrsError);
    // The output comes first and the input second, so 4 is one past the last input.
    EXPECT_THROW(prs.set_matrix(0, 4, {.db = 0}), PrsError);
    EXPECT_THROW(prs.set_gate(4, {.threshold_db = 0}), PrsError);
    EXPECT_THROW(prs.set_limiter(8, {.threshold_db = 0}), PrsError);
    EXPECT_EQ(prs.buf, before);
}

// Converting NaN or an out-of-range double to an integer is undefined in C++, so the setters must
// throw before that and before touching the buffer. 1e300 is finite but exceeds the integer types.
TEST(PrsWriter, NonFiniteNumbersAreRefused) {
    const Bytes before = patterned();
    PrsFile prs = PrsFile::from_bytes(before);
    const double nan = std::nan("");
    EXPECT_THROW(prs.set_gain(false, 0, nan), std::exception);
    EXPECT_THROW(prs.set_link_mask(false, 0, nan), std::exception);
    EXPECT_THROW(prs.set_limiter(0, {.ratio_idx = 1e300}), std::exception);
    EXPECT_EQ(prs.buf, before);
}

TEST(PrsWriter, TemplateMustCarryTheMagicAndReachTheFirNameTable) {
    try {
        // 2000 bytes is long enough, so the refusal comes from the magic and not from the length.
        PrsFile::from_bytes(Bytes(2000, 0));
        FAIL();
    } catch (const PrsError& e) {
        EXPECT_STREQ(e.what(), "not a ZURO73 .prs file");
    }
    try {
        // One byte below the smallest accepted size, 1474; the message has to state the actual
        // size.
        PrsFile::from_bytes(test::blank_prs(1473));
        FAIL();
    } catch (const PrsError& e) {
        EXPECT_NE(std::string(e.what()).find("1473 bytes"), std::string::npos) << e.what();
    }
    PrsFile ok = PrsFile::from_bytes(test::blank_prs(1474));
    // Band 8 is bit 8 of the little-endian mask at 1472, which puts it in bit 0 of byte 1473.
    ok.set_eq_band(true, 7, 8, {.bypassed = true});  // the last byte of the global area
    EXPECT_EQ(ok.buf.size(), 1474u);
    EXPECT_EQ(ok.buf[1473], 0x01);
}

}  // namespace
}  // namespace d73

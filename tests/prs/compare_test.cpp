// The parameter comparison: one change of each kind gives exactly the one difference that
// names it; identical settings give none; bytes outside every parameter are not hidden.

#include <gtest/gtest.h>

#include <functional>

#include "prs/compare.hpp"
#include "prs/difference_json.hpp"
#include "prs/fields.hpp"
#include "prs_fixture.hpp"

namespace d73 {
namespace {

using test::in_param;
using test::out_param;

// File offset of a field's instance.
std::size_t file_at(const Field& f, std::size_t ch = 0, std::size_t item = 0) {
    // A Field counts its positions without IMAGE_SHIFT, while the edits below write into a whole
    // file, so the shift is added here. A Difference reports its spot in the unshifted count,
    // which is why the last test compares it with field::OUT_MUTE.at and not with file_at.
    return f.of(ch, item) + IMAGE_SHIFT;
}

// One row of the table below. The text in what is both the trace label and the exact
// Difference::what expected, so rewording a message means changing it here too. The edit must
// alter the seed within a single parameter, or the count of one difference fails.
struct Change {
    const char* what;
    std::function<void(Bytes&)> edit;
    // a is the value shown for the seed, b the value shown after the edit. Since null marks a
    // skipped check, a row cannot demand that a shown value be null.
    nlohmann::ordered_json a, b;  // null: not checked
};

std::vector<Difference> compare(const Bytes& a, const Bytes& b, Extent extent = Extent::file) {
    return compare_files(ByteView(a.data(), a.size()), ByteView(b.data(), b.size()), extent);
}

TEST(Compare, EachSingleChangeGivesExactlyTheDifferenceNamingIt) {
    using namespace field;
    // The returned closures copy at and v, because they run in the loop below, after this helper
    // has returned and its parameters are gone.
    const auto u16 = [](std::size_t at, unsigned v) {
        return [=](Bytes& b) { test::put_u16(b, at, v); };
    };
    const auto u8 = [](std::size_t at, unsigned v) {
        return [=](Bytes& b) { b[at] = static_cast<std::uint8_t>(v); };
    };
    // XOR with a mask changes one bit and keeps its neighbours, which matters where several
    // channels share a byte: mask 0x04 in IN_MUTE is bit 2, so it names Input 3 and no other
    // input.
    const auto flip = [](std::size_t at, unsigned mask) {
        return [=](Bytes& b) { b[at] ^= static_cast<std::uint8_t>(mask); };
    };
    // Edits are raw values, a and b what is shown for them: EQ gain 150 reads (150 - 120) / 10 =
    // 3.0, limiter threshold 160 reads (160 - 180) / 2 = -10.0, and gate attack 19 reads 20.
    // Channels and bands count from 0 in the code and from 1 in the text. The bypass fields take
    // the channel as item and hold a bit per band, so band 9 of an output is bit 0 of the second
    // byte.
    const std::vector<Change> changes = {
        {"Input 1 (IN 1): Name",
         [](Bytes& b) {
             // The explicit length of 8 keeps the five NULs in the view; a string_view made from
             // the bare literal would end after "Vox".
             test::put_text(b, file_at(IN_NAME), std::string_view("Vox\0\0\0\0\0", 8));
         },
         "IN 1", "Vox"},
        {"Input 2 (IN 2): Gain", u16(file_at(IN_GAIN, 1), 400), 0.0, 12.0},
        {"Input 3 (IN 3): Mute", flip(file_at(IN_MUTE), 0x04), false, true},
        {"Input 4 (IN 4): Polarity inverted", u8(file_at(IN_POLARITY, 3), 1), false, true},
        {"Input 1 (IN 1): Delay", u16(file_at(IN_DELAY), 96), 0.0, 1.0},
        {"Input 1 (IN 1): Link mask", u8(file_at(IN_LINK), 3), 1, 3},
        {"Input 1 (IN 1): Gate threshold", u16(file_at(IN_GATE_THRESH), 100), nullptr, -40.0},
        {"Input 1 (IN 1): Gate attack", u16(file_at(IN_GATE_ATTACK), 19), nullptr, 20},
        {"Input 1 (IN 1): Gate hold", u16(file_at(IN_GATE_HOLD), 19), nullptr, 20},
        {"Input 1 (IN 1): Gate release", u16(file_at(IN_GATE_RELEASE), 19), nullptr, 20},
        {"Input 2 (IN 2): EQ band 3 gain", u16(file_at(IN_EQ_GAIN, 1, 2), 150), nullptr, 3.0},
        {"Input 2 (IN 2): EQ band 3 frequency", u16(file_at(IN_EQ_FREQ, 1, 2), 1000), nullptr,
         nullptr},
        {"Input 2 (IN 2): EQ band 3 Q", u8(file_at(IN_EQ_Q, 1, 2), 25), nullptr, 2.5},
        {"Input 2 (IN 2): EQ band 3 type", u8(file_at(IN_EQ_TYPE, 1, 2), 2), nullptr, nullptr},
        {"Input 2 (IN 2): EQ band 8 bypass", flip(file_at(IN_EQ_BYPASS, 0, 1), 0x80), nullptr,
         nullptr},
        {"Input 1 (IN 1): Compressor ratio", u16(file_at(IN_COMP_RATIO), 15), nullptr, "Limit"},
        {"Input 1 (IN 1): Compressor attack", u16(file_at(IN_COMP_ATTACK), 3), nullptr, 4},
        {"Input 1 (IN 1): Compressor release", u16(file_at(IN_COMP_RELEASE), 3), nullptr, 4},
        {"Input 1 (IN 1): Compressor knee", u16(file_at(IN_COMP_KNEE), 7), nullptr, 7},
        {"Input 1 (IN 1): Compressor threshold", u16(file_at(IN_COMP_THRESH), 170), nullptr, -5.0},
        {"Input 1 (IN 1): Compressor type", u8(file_at(IN_COMP_TYPE), 9), nullptr, nullptr},
        {"Output 1 (OUT 1): Name", [](Bytes& b) { test::put_text(b, file_at(OUT_NAME), "Sub L"); },
         "OUT 1", "Sub L"},
        {"Output 8 (OUT 8): Gain", u16(file_at(OUT_GAIN, 7), 400), nullptr, 12.0},
        {"Output 8 (OUT 8): Mute", flip(file_at(OUT_MUTE), 0x80), nullptr, nullptr},
        {"Output 2 (OUT 2): Polarity inverted", u8(file_at(OUT_POLARITY, 1), 1), false, true},
        {"Output 2 (OUT 2): Delay", u16(file_at(OUT_DELAY, 1), 960), nullptr, 10.0},
        {"Output 2 (OUT 2): Link mask", u8(file_at(OUT_LINK, 1), 0), 2, 0},
        {"Output 3 (OUT 3): Routed from Input 4", flip(file_at(OUT_ROUTING, 2), 0x08), nullptr,
         nullptr},
        {"Output 3 (OUT 3): Mix level from Input 2", u16(file_at(OUT_MIX_LEVEL, 2, 1), 400),
         nullptr, 12.0},
        {"Output 3 (OUT 3): High-pass frequency", u16(file_at(OUT_HPF_FREQ, 2), 500), nullptr,
         nullptr},
        {"Output 3 (OUT 3): High-pass slope", u8(file_at(OUT_HPF_SLOPE, 2), 10), nullptr, "LR-24"},
        {"Output 3 (OUT 3): Low-pass frequency", u16(file_at(OUT_LPF_FREQ, 2), 500), nullptr,
         nullptr},
        {"Output 3 (OUT 3): Low-pass slope", u8(file_at(OUT_LPF_SLOPE, 2), 1), nullptr, "BW-6"},
        {"Output 3 (OUT 3): EQ band 9 gain", u16(file_at(OUT_EQ_GAIN, 2, 8), 100), nullptr, -2.0},
        {"Output 3 (OUT 3): EQ band 9 frequency", u16(file_at(OUT_EQ_FREQ, 2, 8), 2000), nullptr,
         nullptr},
        {"Output 3 (OUT 3): EQ band 9 Q", u8(file_at(OUT_EQ_Q, 2, 8), 7), nullptr, 0.7},
        {"Output 3 (OUT 3): EQ band 9 type", u8(file_at(OUT_EQ_TYPE, 2, 8), 1), nullptr, nullptr},
        {"Output 3 (OUT 3): EQ band 9 bypass", flip(file_at(OUT_EQ_BYPASS, 0, 2) + 1, 0x01),
         nullptr, nullptr},
        {"Output 4 (OUT 4): Limiter ratio", u16(file_at(OUT_LIM_RATIO, 3), 3), nullptr, nullptr},
        {"Output 4 (OUT 4): Limiter attack", u16(file_at(OUT_LIM_ATTACK, 3), 40), nullptr, 41},
        {"Output 4 (OUT 4): Limiter release", u16(file_at(OUT_LIM_RELEASE, 3), 40), nullptr, 41},
        {"Output 4 (OUT 4): Limiter knee", u16(file_at(OUT_LIM_KNEE, 3), 5), nullptr, 5},
        {"Output 4 (OUT 4): Limiter threshold", u16(file_at(OUT_LIM_THRESH, 3), 160), nullptr,
         -10.0},
        {"Preset name", [](Bytes& b) { test::put_text(b, PRESET_NAME_OFF, "Venue"); }, "", "Venue"},
        {"FIR slot Out2: file name",
         [](Bytes& b) {
             // Slot names lie 8 bytes apart, and index 5 is the slot shown as Out2.
             test::put_text(b, FIR_NAMES_OFF + 8 * 5, std::string_view("horn\0\0\0\0", 8));
         },
         nullptr, "horn"},
        {"FIR coefficient block: 1 bytes differ (bytes in use)", u8(FIR_BLOCK_OFF + 100, 0),
         nullptr, nullptr},
        // Outside every parameter: an uninterpreted byte, a mute bit above the channels, the gap.
        {"byte 60 not covered by any parameter differs", flip(in_param(0, 22), 0xFF), nullptr,
         nullptr},
        {"byte 1446 not covered by any parameter differs", flip(IN_MUTE_OFF, 0x10), nullptr,
         nullptr},
        {"bytes 1570-1571 not covered by any parameter differ", u16(1570, 0xABCD), nullptr,
         nullptr},
        {"bytes 67108-67109 not covered by any parameter differ",
         [](Bytes& b) {
             // Two bytes appended to the seed make the files differ in length. The tail that one
             // side lacks must be reported as a difference, whichever side is longer, since the
             // loop also compares the other way round.
             b.push_back(1);
             b.push_back(2);
         },
         nullptr, nullptr},
    };
    const Bytes seed = test::seed_prs();
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // A fresh copy per row keeps the edits from adding up.
        Bytes changed = seed;
        c.edit(changed);
        const auto diffs = compare(seed, changed);
        // The indexing below needs this ASSERT. When it fails it leaves the whole test, so later
        // rows do not run; the trace tells which row it was.
        ASSERT_EQ(diffs.size(), 1u);
        EXPECT_EQ(diffs[0].what, c.what);
        if (!c.a.is_null()) {
            // shown_json brings texts, switches and numbers to one JSON type for the comparison.
            // JSON numbers compare by value, so an expected 7 also matches 7.0.
            EXPECT_EQ(shown_json(diffs[0].a), c.a);
        }
        if (!c.b.is_null()) {
            EXPECT_EQ(shown_json(diffs[0].b), c.b);
        }
        // The other way round names the same parameter with the sides swapped.
        const auto back = compare(changed, seed);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].a, diffs[0].b);
    }
}

TEST(Compare, IdenticalSettingsHaveNoDifference) {
    const Bytes seed = test::seed_prs();
    EXPECT_TRUE(compare(seed, seed).empty());
    // The same rule one level down, on two default presets that never went through a file.
    EXPECT_TRUE(compare_presets(Preset{}, Preset{}).empty());
}

TEST(Compare, UnitImagesLeaveOutWhatTheMemoryDoesNotHold) {
    Bytes a = test::seed_prs();
    Bytes b = a;
    test::put_text(b, FIR_NAMES_OFF, "horn");
    b[FIR_BLOCK_OFF] = 0;
    // The shortened copy stops where the FIR names begin. With Extent::image the absent part must
    // count as no difference; with Extent::file the same pair must differ.
    b.resize(FIR_NAMES_OFF);
    EXPECT_TRUE(compare(a, b, Extent::image).empty());
    EXPECT_FALSE(compare(a, b, Extent::file).empty());
}

TEST(Compare, DifferencesCarryWhereTheParameterLives) {
    const Bytes seed = test::seed_prs();
    Bytes changed = seed;
    // The mutes of the outputs share one field, so its offset alone does not tell the channel. Bit
    // 0x04 does: it is bit 2, hence Output 3, and spot.bits must carry it along with the offset.
    changed[file_at(field::OUT_MUTE)] ^= 0x04;
    const auto diffs = compare(seed, changed);
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0].spot.at, field::OUT_MUTE.at);
    EXPECT_EQ(diffs[0].spot.bits, 0x04);
    EXPECT_EQ(difference_line(diffs[0]), "Output 3 (OUT 3): Mute: off -> on");
}

}  // namespace
}  // namespace d73

/*
 * Checks the decoders that turn a memory image of the unit, and the bytes of a preset name, into
 * names and parameters, using byte patterns laid out by hand. Most cases start from a zeroed
 * image, poke bytes at literal offsets and decode into a default state, so the offsets here stand
 * apart from the decoders' own layout. Names and parameters are decoded by separate calls on the
 * same state, and the tests also check what a call must leave as it was. The last two tests cover
 * text trimming and the lookup of a channel by number.
 */
#include "session/state_image.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "session/live_state.hpp"
#include "session/preset_name.hpp"

namespace d73 {
namespace {

// The bytes around the field stay zero. The copy has no bounds check, so offset plus length must
// fit in the image.
StateImage with_bytes(std::size_t offset, const Bytes& bytes) {
    StateImage img{};
    std::copy(bytes.begin(), bytes.end(), img.begin() + static_cast<std::ptrdiff_t>(offset));
    return img;
}

TEST(ReadName, AcceptanceTable) {
    // A name is refused whole, as nullopt, rather than repaired: one bad byte before the first
    // zero loses the other characters too.
    const struct {
        Bytes field;
        std::optional<std::string> name;
    } cases[] = {
        {{'K', 'i', 'c', 'k', 0, 0, 0, 0}, "Kick"},
        {{'A', 'B', 0, 'C', 'D', 'E', 'F', 'G'}, "AB"},            // cut at the first zero
        {{'S', 'u', 'b', 'w', 'o', 'o', 'f', 'e'}, "Subwoofe"},    // 8 characters, no zero
        {{' ', ' ', 'V', 'o', 'x', ' ', ' ', 0}, "Vox"},           // trimmed
        {{'\t', 'L', 'e', 'a', 'd', 0x1F, 0, 0}, "Lead"},          // tab and 0x1F are white space
        {{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, std::nullopt},  // blanks only
        {{0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},                  // zeros only
        {{'C', 'a', 'f', 0xE9, 0, 0, 0, 0}, std::nullopt},         // a byte above 0x7F
        {{'A', 0x07, 'B', 0, 0, 0, 0, 0}, std::nullopt},           // control between printables
        {{'~', '!', 0, 0, 0, 0, 0, 0}, "~!"},
    };
    for (const auto& c : cases) {
        StateImage img = with_bytes(16, c.field);
        EXPECT_EQ(read_name(img, 16), c.name);
    }
}

TEST(ParseNames, AcceptedNamesReplaceOthersStay) {
    StateImage img{};
    // Input names lie 138 bytes apart from 16, output names 108 apart from 568, so output 8 is at
    // 568 + 108 * 7 = 1324. No terminator is copied, as the zeroed image supplies it.
    std::memcpy(&img[16], "Kick", 4);              // input 1
    std::memcpy(&img[16 + 138 * 3], "\x01x", 2);   // input 4: refused
    std::memcpy(&img[568 + 108 * 7], "Sub R", 5);  // output 8
    LiveState s = default_state("127.0.0.1");
    // Neither the default nor what the image holds, so this name survives only if a refused field
    // leaves the state alone.
    s.inputs[3].name = "Earlier";
    parse_names(img, s);
    EXPECT_EQ(s.inputs[0].name, "Kick");
    EXPECT_EQ(s.inputs[1].name, "IN 2");
    EXPECT_EQ(s.inputs[3].name, "Earlier");
    EXPECT_EQ(s.outputs[7].name, "Sub R");
    EXPECT_EQ(s.outputs[0].name, "OUT 1");
}

TEST(ParseParams, AllZeroImage) {
    LiveState s = default_state("127.0.0.1");
    // Values that differ from what a zero image decodes to: a decoder that skipped zero fields
    // would leave them and fail below.
    s.inputs[0].gain = 3.0;
    s.inputs[0].mute = true;
    s.outputs[2].matrix = {1, 1, 1, 1};
    s.outputs[2].phase = true;
    s.outputs[2].delay = 5.0;
    StateImage img{};
    parse_params(img, s);
    for (const auto& in : s.inputs) {
        // Raw 0 is the bottom of the range and not on the 0.1 dB line of higher values, where it
        // would give (0 - 280) / 10 = -28 dB.
        EXPECT_EQ(in.gain, -60.0);
        EXPECT_EQ(in.delay, 0.0);
        EXPECT_FALSE(in.mute);
        EXPECT_FALSE(in.phase);
    }
    for (const auto& out : s.outputs) {
        EXPECT_EQ(out.gain, -60.0);
        EXPECT_EQ(out.delay, 0.0);
        EXPECT_FALSE(out.phase);
        EXPECT_EQ(out.matrix, (std::array<int, 4>{0, 0, 0, 0}));
    }
    EXPECT_EQ(s.inputs[0].name, "IN 1");  // names are not this decoder's business
}

TEST(ParseParams, FieldsAtTheirOffsets) {
    StateImage img{};
    // Two-byte fields are low byte first: 0x18 + 0x01 * 256 = 280. Swapped bytes would read as
    // 6145.
    img[146] = 0x18;  // input 1 gain 280 -> 0.0 dB
    img[147] = 0x01;
    img[150] = 0x60;            // input 1 delay 96 samples -> 1.0 ms
    img[148 + 138] = 2;         // input 2 polarity: any non-zero is inverted
    img[576] = 0x15;            // output 1 routing: bits 0 and 2; bit 4 ignored
    img[668 + 108 * 7] = 0x90;  // output 8 gain 400, the top of the range -> +12.0 dB
    img[669 + 108 * 7] = 0x01;
    // 0x03F0 is 1008, and at 96 samples to the millisecond that is 10.5 ms.
    img[672 + 108 * 3] = 0xF0;  // output 4 delay 1008 samples -> 10.5 ms
    img[673 + 108 * 3] = 0x03;
    img[670 + 108 * 5] = 1;  // output 6 polarity
    // One bit per channel, lowest first: 0x18 sets bits 3 and 4, and bit 3 is input 4. There is no
    // fifth input for bit 4.
    img[1432] = 0x18;        // input 4 muted; bit 4 ignored
    img[1434] = 0x81;        // outputs 1 and 8 muted
    LiveState s = default_state("127.0.0.1");
    parse_params(img, s);
    EXPECT_EQ(s.inputs[0].gain, 0.0);
    EXPECT_EQ(s.inputs[0].delay, 1.0);
    EXPECT_FALSE(s.inputs[0].phase);
    EXPECT_TRUE(s.inputs[1].phase);
    EXPECT_EQ(s.outputs[0].matrix, (std::array<int, 4>{1, 0, 1, 0}));
    EXPECT_EQ(s.outputs[7].gain, 12.0);
    EXPECT_EQ(s.outputs[3].delay, 10.5);
    EXPECT_TRUE(s.outputs[5].phase);
    EXPECT_EQ((std::array<bool, 4>{s.inputs[0].mute, s.inputs[1].mute, s.inputs[2].mute,
                                   s.inputs[3].mute}),
              (std::array<bool, 4>{false, false, false, true}));
    EXPECT_TRUE(s.outputs[0].mute);
    EXPECT_TRUE(s.outputs[7].mute);
    EXPECT_FALSE(s.outputs[1].mute);
}

TEST(DecodePresetName, LatinOneTable) {
    // Unlike a channel name, a preset name takes bytes above 0x7F as Latin-1 and gives UTF-8, so
    // 0xE9 becomes C3 A9. A zero does not end it either.
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{'S', 'h', 'o', 'w', ' ', 'A', 0, 0, 0, 0, 0, 0, 0, 0}, "Show A"},
        {{'C', 'a', 'f', 0xE9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Caf\xC3\xA9"},
        {{' ', 0, ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {{'A', 0, 'B', ' ', 0xA0, 0x85}, "A B"},  // inner NUL turns blank; NBSP and NEL stripped
        {{'C', 'u', 't'}, "Cut"},                 // cut short by the end of the run
    };
    for (const auto& c : cases) EXPECT_EQ(decode_preset_name(c.bytes), c.text);
}

TEST(TrimText, UnicodeSpacesAround) {
    EXPECT_EQ(trim_text("  Live \t"), "Live");
    // In UTF-8 a no-break space is the pair C2 A0, which has to go as one character. The last case
    // keeps a two-byte letter whole at the very end.
    EXPECT_EQ(trim_text("\xC2\xA0Live\xC2\xA0"), "Live");
    EXPECT_EQ(trim_text(" \n "), "");
    EXPECT_EQ(trim_text("Caf\xC3\xA9"), "Caf\xC3\xA9");
}

TEST(ChannelEntry, OnlyTwelveChannels) {
    LiveState s = default_state("x");
    // Comparing addresses shows that the entry is the state's own and not a copy, so a write
    // through it reaches the state. Channels 0 to 3 are inputs, 4 to 11 outputs.
    EXPECT_EQ(&channel_entry(s, 3), &s.inputs[3]);
    EXPECT_EQ(&channel_entry(s, 4), &s.outputs[0]);
    EXPECT_EQ(&channel_entry(s, 11), &s.outputs[7]);
    EXPECT_THROW(channel_entry(s, 12), std::out_of_range);
    EXPECT_THROW(channel_entry(s, -1), std::out_of_range);
}

}  // namespace
}  // namespace d73

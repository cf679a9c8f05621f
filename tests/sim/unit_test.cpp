/*
 * These tests drive one emulated unit through its frame interface and check what each frame leaves
 * behind. A frame goes into apply, whose Outcome tells whether it was applied, which replies it
 * produced and whether a recall, meter or block request came with it; the lasting effects are then
 * read from the memory image, the preset slots or the settings kept aside. Control frames count
 * only after request 0x12 in the current session, so tests that edit something send it first. Many
 * frames are written out as complete literal bytes, checksum included, so they do not depend on
 * the request helper.
 */
#include "sim/unit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_frames.hpp"

namespace d73::sim {
namespace {

using testing::hex;
using testing::request;
using testing::u16;

// The unit's memory is the preset file from byte 14 on, so every offset below is the
// file's less 14: input i's parameter area starts at 24 + 138 i, output j's at 576 + 108 j.
struct Region {
    // A run of bytes a command is expected to change: its memory offset and its contents as hex
    // text, low byte first for 16-bit values.
    std::size_t at;
    std::string bytes;
};

// One frame and all the regions it may touch. A command that writes two places, such as an EQ band
// and its bypass word, lists both.
struct WriteCase {
    std::string what;
    Bytes frame;
    std::vector<Region> expected;
};

// The order of the two calls does not matter to the image, but request 0x12 must be sent before
// the unit is handed out, or every later control frame would be ignored.
Unit ready_unit_with_zero_memory() {
    Unit u;
    u.set_memory(Bytes(MEMORY_SIZE, 0));  // no link groups, every write stands out
    u.apply(request(0x12));
    return u;
}

TEST(SimUnitCommands, EachCommandWritesItsFieldAndNothingElse) {
    // Channel numbers in frames run 0 to 3 for inputs and 4 to 11 for outputs, so 0x0B is output
    // 8. Offsets follow from the strides: band 9 of output 8 is at 604 + 108 * 7 + 6 * 8 = 1408.
    // Bypass bits sit apart in one word per channel, from 1436 for inputs and 1444 for outputs, so
    // the same frame also sets bit 8 at 1444 + 2 * 7 = 1458, stored as 00 01. Delay is signed with
    // 96 counts per ms: 10.5 ms is 1008 (F0 03) and -1 ms is -96 (A0 FF).
    const std::vector<WriteCase> cases = {
        {"gain in 1 -6 dB", hex("10 02 00 01 04 34 00 DC 00 10 03 EC"), {{146, "DC 00"}}},
        {"gain out 2 0 dB", hex("10 02 00 01 04 34 05 18 01 10 03 2C"), {{776, "18 01"}}},
        {"gain out 8 +20 dB", hex("10 02 00 01 04 34 0B 90 01 10 03 AA"), {{1424, "90 01"}}},
        {"mute out 1", hex("10 02 00 01 03 35 04 01 10 03 33"), {{1434, "01"}}},
        {"mute in 3", request(0x35, {0x02, 0x01}), {{1432, "04"}}},
        {"mute out 8", request(0x35, {0x0B, 0x01}), {{1434, "80"}}},
        {"polarity in 3", request(0x36, {0x02, 0x01}), {{424, "01"}}},
        {"polarity out 1", request(0x36, {0x04, 0x01}), {{670, "01"}}},
        {"delay out 3 10.5 ms", hex("10 02 00 01 04 38 06 F0 03 10 03 C9"), {{888, "F0 03"}}},
        {"delay in 1 -1 ms", hex("10 02 00 01 04 38 00 A0 FF 10 03 63"), {{150, "A0 FF"}}},
        {"routing out 1", hex("10 02 00 01 03 3A 04 03 10 03 3E"), {{576, "03"}}},
        {"name in 1",
         hex("10 02 00 01 0A 3D 00 4B 69 63 6B 00 00 00 00 10 03 1D"),
         {{16, "4B 69 63 6B 00 00 00 00"}}},
        {"name out 2, 8 characters",
         request(0x3D, hex("05 53 75 62 77 6F 6F 66 65")),
         {{676, "53 75 62 77 6F 6F 66 65"}}},
        {"working preset name",
         hex("10 02 00 01 0F 26 53 68 6F 77 20 41 20 20 20 20 20 20 20 20 10 03 6B"),
         {{2, "53 68 6F 77 20 41 20 20 20 20 20 20 20 20"}}},
        {"EQ out 1 band 3",
         hex("10 02 00 01 0A 33 04 02 5A 00 AA 00 07 00 00 10 03 C8"),
         {{616, "5A 00 AA 00 07 00"}}},
        {"EQ out 8 band 9 bypassed",
         request(0x33, hex("0B 08 78 00 2C 01 0A 02 01")),
         {{1408, "78 00 2C 01 0A 02"}, {1458, "00 01"}}},
        {"EQ in 4 band 1 bypassed",
         request(0x33, hex("03 00 6E 00 64 00 0E 01 01")),
         {{494, "6E 00 64 00 0E 01"}, {1442, "01 00"}}},
        {"gate in 1",
         hex("10 02 00 01 0A 3E 00 09 00 63 00 31 00 3C 00 10 03 53"),
         {{24, "09 00 63 00 31 00 3C 00"}}},
        {"compressor in 2",
         hex("10 02 00 01 10 30 01 09 00 04 00 C7 00 03 00 8C 00 AA 00 23 00 10 03 ED"),
         {{266, "09 00 04 00 C7 00 03 00 8C 00 AA 00 23 00"}}},
        {"high-pass out 1",
         hex("10 02 00 01 06 32 04 46 00 0A 0A 10 03 76"),
         {{588, "46 00"}, {592, "0A"}}},
        {"low-pass out 1", hex("10 02 00 01 06 31 04 2C 01 00 0A 10 03 14"), {{590, "2C 01"}}},
        {"low-pass out 2 with slope",
         request(0x31, hex("05 2C 01 0A 0A")),
         {{698, "2C 01"}, {701, "0A"}}},
        {"limiter out 4",
         hex("10 02 00 01 0C 3F 07 0F 00 00 00 63 00 00 00 B4 00 10 03 EC"),
         {{982, "0F 00 00 00 63 00 00 00 B4 00"}}},
        {"mix level out 1 from in 2",
         hex("10 02 00 01 05 41 04 01 DC 00 10 03 9D"),
         {{580, "DC 00"}}},
        {"link out 1", hex("10 02 00 01 03 3B 04 03 10 03 3F"), {{674, "03"}}},
        {"link in 4", request(0x3B, {0x03, 0x08}), {{566, "08"}}},
    };
    // The crossover cases show that a frame can carry more than is stored: low-pass output 1 ends
    // in 00 0A, yet only its frequency appears in the image. With 0A 0A for output 2 a single 0A
    // is stored, at 593 + 108 = 701.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new unit for each case keeps one command's writes out of the next comparison.
        Unit u = ready_unit_with_zero_memory();
        const Outcome out = u.apply(c.frame);
        EXPECT_TRUE(out.applied);
        // The expected image starts as zeros and gets only the listed regions, so a stray write
        // anywhere else fails the case as surely as a missing one.
        Bytes expected(MEMORY_SIZE, 0);
        for (const auto& r : c.expected) {
            const Bytes b = hex(r.bytes);
            std::copy(b.begin(), b.end(), expected.begin() + static_cast<std::ptrdiff_t>(r.at));
        }
        // Comparing byte by byte, with a fatal assertion, reports the first wrong offset instead
        // of printing two whole images.
        for (std::size_t k = 0; k < MEMORY_SIZE; ++k)
            ASSERT_EQ(u.memory()[k], expected[k]) << "memory byte " << k;
    }
}

// These commands are accepted but have no place in the preset image, so the memory must still be
// all zeros after them. The EQ bypass is indexed by channel number: output 5 is channel 4 + 4 = 8,
// and checking that entry 7 stays false catches an index that is off by one.
TEST(SimUnitCommands, SettingsOutsideTheImageAreKeptAside) {
    Unit u = ready_unit_with_zero_memory();
    u.apply(hex("10 02 00 01 03 39 03 11 10 03 28"));  // generator: sine, 1 kHz
    u.apply(hex("10 02 00 01 03 4D 00 01 10 03 4F"));  // input side AES/EBU
    u.apply(hex("10 02 00 01 03 3C 08 01 10 03 36"));  // output 5 EQ bypassed
    EXPECT_EQ(u.aside().generator_source, 3);
    EXPECT_EQ(u.aside().generator_freq_idx, 17);
    EXPECT_EQ(u.aside().io_mode[0], 1);
    EXPECT_EQ(u.aside().io_mode[1], 0);
    EXPECT_TRUE(u.aside().eq_bypass[8]);
    EXPECT_FALSE(u.aside().eq_bypass[7]);
    EXPECT_EQ(u.memory(), Bytes(MEMORY_SIZE, 0));
    u.apply(hex("10 02 00 01 03 4D 01 01 10 03 4E"));  // output side AES/EBU
    EXPECT_EQ(u.aside().io_mode[1], 1);
}

// The cases cover values just outside a range, data of the wrong length, and commands sent to the
// wrong kind of channel. Bands count from 0 in the frame, so input band 9 is sent as 08 and output
// band 10 as 09. None of these may change anything or draw a reply, even though the unit is ready
// for control.
TEST(SimUnitCommands, FramesTheUnitCannotUseAreIgnored) {
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"channel 12", request(0x34, {0x0C, 0x18, 0x01})},
        {"gain one byte short", request(0x34, {0x00, 0xDC})},
        {"gain one byte long", request(0x34, {0x00, 0xDC, 0x00, 0x00})},
        {"input band 9", request(0x33, hex("00 08 78 00 2C 01 0A 00 00"))},
        {"output band 10", request(0x33, hex("04 09 78 00 2C 01 0A 00 00"))},
        {"gate on an output", request(0x3E, hex("04 09 00 63 00 31 00 3C 00"))},
        {"compressor without its type",
         request(0x30, hex("01 09 00 04 00 C7 00 03 00 8C 00 AA 00 23"))},
        {"limiter on an input", request(0x3F, hex("03 0F 00 00 00 63 00 00 00 B4 00"))},
        {"crossover on an input", request(0x32, hex("03 46 00 0A 0A"))},
        {"routing of an input", request(0x3A, {0x03, 0x01})},
        {"mix level from input 5", request(0x41, {0x04, 0x04, 0xDC, 0x00})},
        {"generator source 4", request(0x39, {0x04, 0x00})},
        {"generator index 31", request(0x39, {0x03, 0x1F})},
        {"I/O block 2", request(0x4D, {0x02, 0x01})},
        {"store to the factory slot", request(0x21, {0x00})},
        {"recall slot 21", request(0x20, {0x15})},
        {"unknown command", request(0x77, {0x00})},
    };
    for (const auto& [what, frame] : cases) {
        SCOPED_TRACE(what);
        Unit u = ready_unit_with_zero_memory();
        // Copied before the frame is applied, because the case that stores to slot 0 would
        // otherwise have nothing to be compared with.
        const Bytes factory_slot = u.preset_memory(0);
        const Outcome out = u.apply(frame);
        EXPECT_FALSE(out.applied);
        EXPECT_FALSE(out.recalled);
        EXPECT_TRUE(out.replies.empty());
        EXPECT_EQ(u.memory(), Bytes(MEMORY_SIZE, 0));
        EXPECT_EQ(u.preset_memory(0), factory_slot);
        EXPECT_EQ(u.aside().generator_source, 0);
        EXPECT_EQ(u.aside().io_mode[0] + u.aside().io_mode[1], 0);
    }
}

// The same gain frame is sent before and after request 0x12: first it leaves 0 at offset 146, then
// it writes 0xDC = 220. A new session withdraws the permission but keeps the memory, so the later
// attempt to set 0x0118 = 280 leaves 220 in place.
TEST(SimUnitCommands, ControlCountsOnlyAfterReadyOfThisSession) {
    Unit u;
    u.set_memory(Bytes(MEMORY_SIZE, 0));
    const Bytes gain = hex("10 02 00 01 04 34 00 DC 00 10 03 EC");
    EXPECT_FALSE(u.apply(gain).applied);
    EXPECT_EQ(u16(u.memory(), 146), 0);
    u.apply(request(0x12));
    EXPECT_TRUE(u.apply(gain).applied);
    EXPECT_EQ(u16(u.memory(), 146), 220);
    u.begin_session();  // a new connection must run its handshake again
    EXPECT_FALSE(u.apply(request(0x34, {0x00, 0x18, 0x01})).applied);
    EXPECT_EQ(u16(u.memory(), 146), 220);
}

// Checks a frame sent by the unit, whose bytes 2 and 3 are 01 00 where a request has 00 01. Nine
// bytes surround the data: six of header, two of end mark and the checksum, which is the XOR of
// all bytes before it. For 15 data bytes the size is 24, byte 4 holds 16 because it counts the
// command too, and the end mark is at 21 and 22. The size test must come first, since it keeps the
// later indexes in bounds.
bool is_unit_frame(const Bytes& f, std::uint8_t cmd, std::size_t data_len) {
    if (f.size() != data_len + 9) return false;
    std::uint8_t x = 0;
    for (std::size_t k = 0; k + 1 < f.size(); ++k) x ^= f[k];
    return f[0] == 0x10 && f[1] == 0x02 && f[2] == 0x01 && f[3] == 0x00 && f[4] == data_len + 1 &&
           f[5] == cmd && f[6 + data_len] == 0x10 && f[7 + data_len] == 0x03 && f.back() == x;
}

TEST(SimUnitHandshake, EveryRequestGetsItsReply) {
    Unit u;
    for (std::uint8_t cmd : {0x10, 0x13, 0x2C, 0x22, 0x14, 0x12}) {
        const Outcome out = u.apply(request(cmd));
        ASSERT_EQ(out.replies.size(), 1u) << int(cmd);
        EXPECT_EQ(out.replies[0][5], cmd);
        // The data length is taken from the reply itself, so this checks the framing and command
        // but not how much data each reply should carry.
        EXPECT_TRUE(is_unit_frame(out.replies[0], cmd, out.replies[0].size() - 9));
    }
    EXPECT_EQ(u.apply(hex("10 02 00 01 04 56 00 9D 04 10 03 CB")).replies.size(), 1u);
    EXPECT_TRUE(u.apply(request(0x40)).meter_request);

    // Name request i answers with user slot i + 1.
    const Outcome name = u.apply(request(0x29, {0x00}));
    ASSERT_EQ(name.replies.size(), 1u);
    EXPECT_TRUE(is_unit_frame(name.replies[0], 0x29, 15));
    EXPECT_EQ(name.replies[0][6], 0x00);
    // The 15 data bytes are the echoed index and a 14-character name, filled up with spaces.
    EXPECT_EQ(std::string(name.replies[0].begin() + 7, name.replies[0].begin() + 21),
              "Main PA       ");
    EXPECT_EQ(u.apply(request(0x29, {0x13})).replies.size(), 1u);  // slot 20
    EXPECT_TRUE(u.apply(request(0x29, {0x14})).replies.empty());   // there is no slot 21

    // A block poll is answered with the 0x24 frame of that block.
    EXPECT_EQ(u.apply(hex("10 02 00 01 02 27 10 10 03 35")).block_request, 16);
    // -1 means that no block was asked for; 0x20 = 32 lies past the last block.
    EXPECT_EQ(u.apply(request(0x27, {0x20})).block_request, -1);
    const Bytes block = u.block_frame(16);
    ASSERT_TRUE(is_unit_frame(block, 0x24, 51));
    EXPECT_EQ(block[6], 16);
    // The 51 data bytes are the block number and 50 bytes of memory, so block 16 starts at 16 * 50
    // = 800.
    EXPECT_TRUE(std::equal(block.begin() + 7, block.begin() + 57, u.memory().begin() + 800));
}

TEST(SimUnitPresets, StoreThenRecallRestoresMemoryAndName) {
    Unit u;
    u.apply(request(0x12));
    u.apply(hex("10 02 00 01 0F 26 53 68 6F 77 20 41 20 20 20 20 20 20 20 20 10 03 6B"));
    u.apply(hex("10 02 00 01 04 34 00 DC 00 10 03 EC"));  // input 1 at -6 dB
    // A copy, not a reference, so that it still holds this state after the edits below.
    const Bytes stored = u.memory();
    EXPECT_TRUE(u.apply(hex("10 02 00 01 02 21 05 10 03 26")).applied);
    EXPECT_EQ(u.preset_name(5), "Show A");
    EXPECT_EQ(u.preset_memory(5), stored);
    // Store and recall take the slot number itself, but name requests count user slots from 0, so
    // slot 5 is asked for with 04.
    const Outcome name = u.apply(request(0x29, {0x04}));
    EXPECT_EQ(std::string(name.replies[0].begin() + 7, name.replies[0].begin() + 21),
              "Show A        ");

    u.apply(request(0x34, {0x00, 0x18, 0x01}));
    // The gain and the name are both changed so that the recall has something to undo; if they
    // still matched, a recall that did nothing would pass.
    u.apply(request(0x26, Bytes(14, ' ')));
    EXPECT_EQ(u16(u.memory(), 146), 280);
    const Outcome recall = u.apply(hex("10 02 00 01 02 20 05 10 03 24"));
    EXPECT_TRUE(recall.recalled);
    EXPECT_EQ(u.memory(), stored);
    EXPECT_EQ(u.working_name(), "Show A");
    EXPECT_EQ(u.recalls(), 1);

    // Slot 0 holds the factory setting: it can be recalled, although a store to it is refused.
    u.apply(request(0x20, {0x00}));
    EXPECT_EQ(u.memory(), factory_memory());
}

TEST(SimUnitPresets, FactorySettingIsPlausible) {
    Unit u;
    const Bytes& m = u.memory();
    // The explicit length 8 keeps the trailing zero bytes, where a string built from the literal
    // alone would end at the first one.
    EXPECT_EQ(std::string(m.begin() + 16, m.begin() + 24), std::string("IN 1\0\0\0\0", 8));
    EXPECT_EQ(std::string(m.begin() + 1324, m.begin() + 1332), std::string("OUT 8\0\0\0", 8));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(u16(m, 146 + 138 * i), 280);
        EXPECT_EQ(m[152 + 138 * i], 1 << i);  // own-bit link mask
    }
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(u16(m, 668 + 108 * j), 280);
        // Outputs 5 to 8 repeat the sources of outputs 1 to 4: for output 6, j = 5 gives 1 << 1,
        // which is input 2.
        EXPECT_EQ(m[576 + 108 * j], 1 << (j % 4)) << "input k feeds outputs k and k + 4";
        EXPECT_EQ(m[592 + 108 * j] | m[593 + 108 * j], 0) << "crossovers off";
        EXPECT_EQ(u16(m, 666 + 108 * j), 220) << "limiter off";
        EXPECT_EQ(m[674 + 108 * j], 1 << j);
        for (int b = 0; b < 9; ++b) EXPECT_EQ(u16(m, 604 + 108 * j + 6 * b), 120) << "flat EQ";
    }
    EXPECT_EQ(u.preset_name(1), "Main PA");
    EXPECT_FALSE(u.preset_name(2).empty());
}

TEST(SimUnitLinks, EditsToAGroupMemberReachTheWholeGroup) {
    Unit u;
    u.apply(request(0x12));
    u.apply(hex("10 02 00 01 03 3B 04 03 10 03 3F"));  // outputs 1 and 2 linked
    // The first output of the group carries the mask 0x03 and the other member carries 0.
    u.apply(request(0x3B, {0x05, 0x00}));

    u.apply(request(0x34, {0x05, 0xDC, 0x00}));  // gain of the member, not the master
    EXPECT_EQ(u16(u.memory(), 668), 220);
    EXPECT_EQ(u16(u.memory(), 776), 220);
    EXPECT_EQ(u16(u.memory(), 884), 280) << "output 3 is not in the group";
    u.apply(request(0x35, {0x04, 0x01}));
    // Mute bits of all outputs share this byte, so a linked mute has to set bits 0 and 1 together.
    EXPECT_EQ(u.memory()[1434], 0x03);
    u.apply(request(0x33, hex("05 02 5A 00 AA 00 07 00 01")));
    EXPECT_EQ(u16(u.memory(), 616), 0x5A);
    EXPECT_EQ(u16(u.memory(), 724), 0x5A);
    // Band index 2 with bypass on is bit 2, or 0x04, in each member's own bypass word.
    EXPECT_EQ(u16(u.memory(), 1444), 0x04);
    EXPECT_EQ(u16(u.memory(), 1446), 0x04);

    // Names and routing stay per channel: a stereo pair keeps its own sources.
    u.apply(request(0x3D, hex("05 52 00 00 00 00 00 00 00")));
    // Output 2 was renamed to begin with 0x52, while output 1 keeps the first letter of its
    // factory name.
    EXPECT_EQ(u.memory()[568], 'O');
    u.apply(request(0x3A, {0x05, 0x02}));
    EXPECT_EQ(u.memory()[576], 0x01);

    // A group of three inputs; input 4 stays alone.
    u.apply(request(0x3B, {0x00, 0x07}));
    u.apply(request(0x3B, {0x01, 0x00}));
    u.apply(request(0x3B, {0x02, 0x00}));
    // Sent to input 3, a member whose own mask is 0, so the unit has to find the group through
    // input 1's mask.
    u.apply(request(0x30, hex("02 09 00 04 00 C7 00 03 00 8C 00 AA 00 23 00")));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(u16(u.memory(), 128 + 138 * i), 9) << "input " << i + 1;
    EXPECT_EQ(u16(u.memory(), 128 + 138 * 3), 0);

    // Unlinked again: own bits.
    u.apply(request(0x3B, {0x04, 0x01}));
    u.apply(request(0x3B, {0x05, 0x02}));
    u.apply(request(0x34, {0x04, 0x18, 0x01}));
    EXPECT_EQ(u16(u.memory(), 668), 280);
    // Output 2 still holds the 220 it got as a member: unlinking keeps values and only stops later
    // edits from spreading.
    EXPECT_EQ(u16(u.memory(), 776), 220);
}

}  // namespace
}  // namespace d73::sim

// The mirror against the emulator's own model of the unit: the same frames applied to the
// same memory must leave the same bytes, link groups included.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "protocol/command_layout.hpp"
#include "protocol/commands.hpp"
#include "session/frame_effect.hpp"
#include "sim/unit.hpp"

namespace d73::test {
namespace {

StateImage _image_of(const Bytes& memory) {
    StateImage image{};
    // Takes as many bytes as the image holds. The unit's memory must be at least that long, as
    // copy_n does not check.
    std::copy_n(memory.begin(), image.size(), image.begin());
    return image;
}

// A unit past its handshake, inputs 1-2 and outputs 3-5 linked.
sim::Unit _ready_unit() {
    sim::Unit unit;
    unit.apply(build_packet(0x12));
    // Masks count within the inputs or within the outputs. 0x1C is bits 2, 3 and 4, so outputs 3
    // to 5, which are channels 6 to 8. The first channel of a group holds the mask and the others
    // hold 0.
    for (const Bytes& f :
         {frames::set_link(0, 0x03), frames::set_link(1, 0x00), frames::set_link(6, 0x1C),
          frames::set_link(7, 0x00), frames::set_link(8, 0x00)})
        unit.apply(f);
    return unit;
}

// Empty when all bytes of the image agree, so that a failed comparison with "" prints the offset
// and both values. Unit memory past the image's end is not looked at.
std::string _first_difference(const StateImage& mine, const Bytes& unit) {
    for (std::size_t k = 0; k < mine.size(); ++k)
        if (mine[k] != unit[k])
            return "image offset " + std::to_string(k) + ": mirror " + std::to_string(mine[k]) +
                   ", unit " + std::to_string(unit[k]);
    return "";
}

struct Edit {
    const char* what;
    Bytes frame;
};

TEST(FrameEffect, AppliesEachCommandAsTheUnitDoes) {
    // Order matters, as each row acts on the memory the rows above have left. Mask 0x04 on channel
    // 6 leaves output 3 by itself, and only because of that does the later gain of channel 8 stay
    // alone.
    const Edit edits[] = {
        {"gain of a lone input", frames::set_gain(2, -13.0)},
        {"gain of a linked input reaches its partner", frames::set_gain(1, -6.5)},
        {"gain of a linked output reaches the group", frames::set_gain(7, 4.0)},
        {"mute of a linked output", frames::set_mute(8, true)},
        {"mute of a lone output", frames::set_mute(11, true)},
        {"unmute", frames::set_mute(11, false)},
        {"polarity", frames::set_phase(0, true)},
        {"delay of a linked output", frames::set_delay(6, 12.5)},
        {"delay beyond 16 bits", frames::set_delay(3, 700)},
        {"name stays per channel", frames::set_name(0, "Kick")},
        {"name with a character the unit cannot hold", frames::set_name(9, "Ré")},
        {"routing stays per channel", frames::set_matrix(2, 0x05)},
        {"mix level stays per channel", frames::set_matrix_level(2, 3, -12.0)},
        {"EQ band with bypass on a linked input", frames::set_eq(0, 3, -4.5, 2500, 1.4, 2, true)},
        {"EQ band of the ninth output band", frames::set_eq(11, 8, 6.0, 12000, 0.7, 0, false)},
        {"gate", frames::set_gate(1, 5, 250, 40, -50)},
        {"compressor", frames::set_compressor(3, 9, 5, 200, -20, 3, 1)},
        {"high-pass on a linked output", frames::set_hpf(8, 90, 10)},
        {"low-pass", frames::set_lpf(4, 16000, 4)},
        {"limiter on a linked output", frames::set_limiter(6, 6.0, 2, 150, 15, 2)},
        {"a new link group", frames::set_link(9, 0xC0)},
        {"an edit of the new group", frames::set_gain(10, -3.0)},
        {"links undone", frames::set_link(6, 0x04)},
        {"an edit after the unlink stays alone", frames::set_gain(8, -20.0)},
    };
    // Every command the layouts say reaches the memory is walked here.
    for (const layout::Command* c : layout::ALL) {
        // Byte 5 of a frame is its command code, after the two start bytes, source, destination
        // and one more byte.
        const bool walked = std::any_of(std::begin(edits), std::end(edits),
                                        [&](const Edit& e) { return e.frame[5] == c->code; });
        // Holds in both directions: a command that sets memory but has no row fails, and so does a
        // row whose command is not said to set any.
        EXPECT_EQ(walked, c->sets_memory()) << "command " << int{c->code};
    }
    sim::Unit unit = _ready_unit();
    // The mirror starts as a copy of the unit's memory, links included, so a later difference can
    // only come from a frame.
    StateImage mirror = _image_of(unit.memory());
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        EXPECT_TRUE(apply_frame(mirror, e.frame));
        unit.apply(e.frame);
        // Ends the test at the first mismatch, because the rows after it would start from memories
        // that already differ.
        ASSERT_EQ(_first_difference(mirror, unit.memory()), "");
    }
}

TEST(FrameEffect, LeavesTheImageAloneForWhatItDoesNotHold) {
    // The first rows are whole commands that set nothing in the image. The later ones mostly use
    // commands that do, but with a channel, band or length that does not fit: band index 8 is a
    // ninth band, which an output has (see the edits above) and an input does not.
    const Edit frames_[] = {
        {"recall", frames::recall_preset(3)},
        {"store", frames::store_preset(5)},
        {"preset name", frames::set_preset_name("Show A")},
        {"generator", frames::set_generator(1, 4)},
        {"I/O mode", frames::set_io_mode(1, 1)},
        {"whole-EQ bypass", frames::set_eq_bypass(4, true)},
        {"keep-alive", build_packet(0x40)},
        {"block request", build_packet(0x27, {3})},
        {"ready", build_packet(0x12)},
        {"link of a channel the unit does not have", build_packet(0x3B, {12, 1})},
        {"EQ band beyond an input's eight", build_packet(0x33, {0, 8, 0, 0, 0, 0, 0, 0, 0})},
        {"gate of an output", build_packet(0x3E, {4, 1, 0, 2, 0, 3, 0, 4, 0})},
        {"limiter of an input", build_packet(0x3F, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0})},
        {"routing of an input", build_packet(0x3A, {3, 1})},
        {"mix level from a fifth input", build_packet(0x41, {4, 4, 1, 0})},
        {"high-pass without its trailer", build_packet(0x32, {4, 70, 0, 1})},
        {"frame cut short", Bytes{0x10, 0x02, 0x00, 0x01, 0x04, 0x34, 0x00}},
        {"empty", Bytes{}},
    };
    const StateImage before = _image_of(sim::factory_memory());
    for (const Edit& e : frames_) {
        SCOPED_TRACE(e.what);
        // A fresh copy for each row, so a stray write shows up in the row that caused it.
        StateImage image = before;
        EXPECT_FALSE(apply_frame(image, e.frame));
        // The false result alone would not reveal a frame that was refused after some of its bytes
        // had been written.
        EXPECT_TRUE(image == before);
    }
}

}  // namespace
}  // namespace d73::test

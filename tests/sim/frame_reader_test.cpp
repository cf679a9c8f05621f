/*
 * Checks that FrameReader cuts a byte stream into frames by their length byte, not by searching
 * for the 10 03 end marker, and that the way the bytes are split into reads makes no difference.
 * Each stream in the table goes through two readers, one fed at once and one fed byte by byte, and
 * both must yield the same frames. A second test stops the input in mid-frame and then completes
 * it.
 */
#include "sim/frame_reader.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "test_frames.hpp"

namespace d73::sim {
namespace {

using testing::hex;
using testing::request;

std::vector<Bytes> drain(FrameReader& r) {
    std::vector<Bytes> out;
    while (auto f = r.next()) out.push_back(*f);
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes KEEPALIVE = hex("10 02 00 01 01 40 10 03 41");
const Bytes POLL_16 = hex("10 02 00 01 02 27 10 10 03 35");  // data 0x10 before the end marker
const Bytes GAIN = hex("10 02 00 01 04 34 00 DC 00 10 03 EC");
const Bytes DELAY_WITH_10_03 = request(0x38, {0x00, 0x10, 0x03});  // 10 03 inside DATA

TEST(SimFrameReader, CutsByLengthWhateverTheDataHolds) {
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<Bytes> frames;
    };
    // Each refused frame is wrong in one respect only: in 10 04 46 the checksum matches the bytes,
    // so just the end marker can reject it. The first junk ends in a lone 10 right before a real
    // 10 02, so the reader has to move on by one byte there, not two.
    const std::vector<Case> cases = {
        {"glued", cat({KEEPALIVE, POLL_16, GAIN}), {KEEPALIVE, POLL_16, GAIN}},
        {"10 03 inside the data", cat({DELAY_WITH_10_03, GAIN}), {DELAY_WITH_10_03, GAIN}},
        {"junk before and between",
         cat({hex("00 10 03 ff 10"), GAIN, hex("55"), KEEPALIVE}),
         {GAIN, KEEPALIVE}},
        {"bad checksum refused, next frame kept",
         cat({hex("10 02 00 01 04 34 00 DC 00 10 03 ED"), GAIN}),
         {GAIN}},
        {"frame from the unit's side refused",
         cat({hex("10 02 01 00 01 40 10 03 41"), KEEPALIVE}),
         {KEEPALIVE}},
        {"missing end marker refused",
         cat({hex("10 02 00 01 01 40 10 04 46"), KEEPALIVE}),
         {KEEPALIVE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameReader whole;
        whole.feed(c.stream);
        EXPECT_EQ(drain(whole), c.frames);
        // Junk and refused frames must be dropped as well, not held back as unfinished input.
        EXPECT_EQ(whole.pending(), 0u);

        FrameReader bytewise;  // every split point, one read per byte
        std::vector<Bytes> got;
        for (auto b : c.stream) {
            bytewise.feed(ByteView(&b, 1));
            for (auto& f : drain(bytewise)) got.push_back(f);
        }
        EXPECT_EQ(got, c.frames);
    }
}

TEST(SimFrameReader, WaitsForTheRestOfAFrame) {
    FrameReader r;
    r.feed(ByteView(POLL_16.data(), 7));  // up to the data byte 0x10
    EXPECT_FALSE(r.next());
    r.feed(ByteView(POLL_16.data() + 7, POLL_16.size() - 7));
    EXPECT_EQ(r.next(), POLL_16);
    EXPECT_FALSE(r.next());
}

}  // namespace
}  // namespace d73::sim

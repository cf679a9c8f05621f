/*
 * Checks conversions between a device index (inputs 0 to 3, outputs 4 to 11), an index within its
 * side and a number counted from 1, both ways.
 */
#include "protocol/channel.hpp"

#include <gtest/gtest.h>

namespace d73 {
namespace {

TEST(ChannelId, NumbersAgreeAcrossTheThreeForms) {
    const struct {
        ChannelId ch;
        int device, index, number;
        bool input;
        const char* label;
        const char* default_name;
    } cases[] = {
        {ChannelId::input(0), 0, 0, 1, true, "Input 1", "IN 1"},
        {ChannelId::input(3), 3, 3, 4, true, "Input 4", "IN 4"},
        {ChannelId::output(0), 4, 0, 1, false, "Output 1", "OUT 1"},
        {ChannelId::output(7), 11, 7, 8, false, "Output 8", "OUT 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.ch.device(), c.device);
        EXPECT_EQ(c.ch.index(), c.index);
        EXPECT_EQ(c.ch.number(), c.number);
        EXPECT_EQ(c.ch.is_input(), c.input);
        EXPECT_EQ(c.ch.is_output(), !c.input);
        EXPECT_EQ(c.ch.eq_bands(), c.input ? INPUT_EQ_BANDS : OUTPUT_EQ_BANDS);
        EXPECT_EQ(c.ch.label(), c.label);
        EXPECT_EQ(c.ch.default_name(), c.default_name);
        // from_device gives an optional, so this comparison also fails when no channel comes back.
        EXPECT_EQ(ChannelId::from_device(c.device), c.ch);
    }
}

TEST(ChannelId, DeviceIndicesOutsideTheUnitHaveNoChannel) {
    // Both values of 2^32 have zero in their low 32 bits, so narrowing to int before the range
    // check would wrongly yield channel 0.
    for (long long d : {-1LL, 12LL, 255LL, -4294967296LL, 4294967296LL}) {
        EXPECT_FALSE(ChannelId::from_device(d).has_value()) << d;
    }
}

}  // namespace
}  // namespace d73

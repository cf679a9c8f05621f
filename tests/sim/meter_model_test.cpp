#include "sim/meter_model.hpp"

#include <gtest/gtest.h>

#include "test_frames.hpp"

namespace d73::sim {
namespace {

void put16(Bytes& m, std::size_t at, int v) {
    m[at] = static_cast<std::uint8_t>(v & 0xFF);
    m[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Factory routing: input k feeds outputs k and k + 4 at 0 dB.
struct SimMeterModel : ::testing::Test {
    Bytes memory = factory_memory();
    Aside sine;
    void SetUp() override { sine.generator_source = 3; }
};

TEST_F(SimMeterModel, GainsMutesAndMixShapeTheLevels) {
    put16(memory, 146, 220);  // input 1 at -6 dB
    Levels lv = levels(memory, sine, 0.0);
    EXPECT_DOUBLE_EQ(lv.inputs[0], -18.0);
    EXPECT_DOUBLE_EQ(lv.inputs[1], -12.0);
    EXPECT_DOUBLE_EQ(lv.outputs[0], -18.0);
    EXPECT_DOUBLE_EQ(lv.outputs[4], -18.0);

    put16(memory, 578, 220);   // mix level input 1 -> output 1 at -6 dB
    put16(memory, 668, 330);   // output 1 at +5 dB
    memory[576 + 108] = 0x06;  // output 2 fed by inputs 2 and 3, in phase
    lv = levels(memory, sine, 0.0);
    EXPECT_NEAR(lv.outputs[0], -19.0, 1e-9);
    EXPECT_NEAR(lv.outputs[1], -12.0 + 6.0206, 1e-3);

    memory[1432] = 0x01;  // input 1 muted: outputs fed only by it fall silent
    memory[1434] = 0x04;  // output 3 muted
    lv = levels(memory, sine, 0.0);
    EXPECT_EQ(lv.inputs[0], SILENCE_DB);
    EXPECT_EQ(lv.outputs[0], SILENCE_DB);
    EXPECT_EQ(lv.outputs[4], SILENCE_DB);
    EXPECT_EQ(lv.outputs[2], SILENCE_DB);
    EXPECT_DOUBLE_EQ(lv.outputs[3], -12.0);
}

TEST_F(SimMeterModel, LimiterBitFollowsTheThreshold) {
    put16(memory, 666, 160);  // output 1 limiter at -10 dB, level -12 dB
    EXPECT_EQ(levels(memory, sine, 0.0).limactive, 0);
    put16(memory, 668, 340);  // +6 dB output gain: -6 dB is above -10 dB
    EXPECT_EQ(levels(memory, sine, 0.0).limactive, 0x01);
    put16(memory, 666, 220);  // +20 dB means off
    EXPECT_EQ(levels(memory, sine, 0.0).limactive, 0);
}

TEST_F(SimMeterModel, ProgrammeMovesWhenTheGeneratorIsOff) {
    const Aside off;
    const Levels a = levels(memory, off, 0.0);
    const Levels b = levels(memory, off, 1.3);
    EXPECT_NE(a.inputs[0], b.inputs[0]);
    for (double t : {0.0, 0.4, 1.3, 7.7, 100.25})
        for (double db : levels(memory, off, t).inputs) {
            EXPECT_GT(db, -40.0);
            EXPECT_LT(db, 0.0);
        }
}

TEST(SimMeterData, LaysOutLevelsAndTheLimiterMask) {
    Levels lv;
    lv.inputs = {0.0, -120.0, 20.0, 0.0};
    lv.outputs.fill(0.0);
    lv.outputs[7] = 0.05;
    lv.limactive = 0x81;
    const Bytes d = meter_data(lv);
    ASSERT_EQ(d.size(), 42u);
    EXPECT_EQ(d[0], 0xE9);  // 15849, 0 dB
    EXPECT_EQ(d[1], 0x3D);
    EXPECT_EQ(testing::u16(d, 3), 15849 - 2604);
    EXPECT_EQ(testing::u16(d, 6), 16283);
    EXPECT_EQ(testing::u16(d, 33), 15850);  // output 8
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(d[37], 0x81);
}

}  // namespace
}  // namespace d73::sim

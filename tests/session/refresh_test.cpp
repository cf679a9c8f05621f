#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "protocol/encodings.hpp"

#include "fake_unit.hpp"
#include "log_capture.hpp"
#include "sim_fixture.hpp"

namespace d73::test {
namespace {

std::vector<int> polled_blocks(const sim::SimServer& sim) {
    std::vector<int> out;
    for (const auto& f : received(sim))
        if (f.size() == 10 && f[5] == 0x27) out.push_back(f[6]);
    return out;
}

// A memory image that differs from block to block, so a wrong copy shows.
Bytes patterned_memory() {
    Bytes m(1600);
    for (std::size_t k = 0; k < m.size(); ++k)
        m[k] = static_cast<std::uint8_t>((k * 7 + k / 50) & 0xFF);
    return m;
}

bool first_blocks_equal(const StateImage& img, const Bytes& memory, std::size_t blocks) {
    return std::equal(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(blocks * 50),
                      memory.begin());
}

class Refresh : public ::testing::Test {
  protected:
    void connect_with(sim::Options options, double scale = SCALE) {
        sim_ = std::make_unique<sim::SimServer>(options);
        dsp_ = make_session(sim_->port(), scale);
        ASSERT_TRUE(dsp_->connect());
        sim_->clear_frames();
    }
    std::unique_ptr<sim::SimServer> sim_;
    std::unique_ptr<DSPConnection> dsp_;
};

TEST_F(Refresh, EveryBlockBroadcastNeedsNoPolls) {
    connect_with(sim_options(true));
    LogCapture logs;
    ASSERT_TRUE(dsp_->recall_preset(1));
    ASSERT_TRUE(dsp_->refresh_state());
    EXPECT_EQ(logs.count("State refresh: harvested 31 blocks from broadcast, polled 0, missing []"),
              1);
    EXPECT_EQ(logs.count("State refreshed from device"), 1);
    EXPECT_TRUE(polled_blocks(*sim_).empty());
    EXPECT_TRUE(dsp_->last_missed().empty());
    // Block 31 came with the broadcast too; it is stored though never counted.
    EXPECT_TRUE(first_blocks_equal(dsp_->raw_state(), sim_->memory(), 32));
    EXPECT_FALSE(dsp_->rx_paused());
}

// Edits sent between the refresh's polls are laid over the image it stores: an edit of a
// block already polled would otherwise drop out of the mirror.
TEST_F(Refresh, EditsSentWhileItReadsStayInTheImage) {
    connect_with(sim_options(true));
    std::jthread refresh([&] { EXPECT_TRUE(dsp_->refresh_state()); });
    ASSERT_TRUE(eventually([&] { return polled_blocks(*sim_).size() >= 10; }));
    ASSERT_TRUE(dsp_->set_gain(0, -13.0));  // block 2, polled already
    ASSERT_TRUE(dsp_->set_mute(11, true));  // block 28, not polled yet
    refresh.join();
    const Bytes unit = sim_->memory();
    const StateImage image = dsp_->raw_state();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), unit.begin()));
    EXPECT_EQ(test::live_page(*dsp_)["inputs"][0]["gain"], -13.0);
    EXPECT_EQ(test::live_page(*dsp_)["outputs"][7]["muted"], true);
}

TEST_F(Refresh, WithoutBroadcastPollsBlocksZeroToThirty) {
    connect_with(sim_options(true));
    const Bytes memory = patterned_memory();
    sim_->set_memory(memory);
    LogCapture logs;
    const StateImage before = dsp_->raw_state();
    ASSERT_TRUE(dsp_->refresh_state());
    EXPECT_EQ(logs.count("State refresh: harvested 0 blocks from broadcast, polled 31, missing []"),
              1);
    std::vector<int> expected(31);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(polled_blocks(*sim_), expected);  // block 31 is never polled
    const StateImage img = dsp_->raw_state();
    EXPECT_TRUE(first_blocks_equal(img, memory, 31));
    EXPECT_TRUE(std::equal(img.begin() + 1550, img.end(), before.begin() + 1550));
    // The twelve 0x56 requests went out before the polls.
    const auto frames = received(*sim_);
    ASSERT_GE(frames.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(frames[k][5], 0x56) << k;
}

TEST_F(Refresh, WithheldBlockZeroIsListedAsMissed) {
    sim::Options options = sim_options(true);
    options.faults.withhold_block0_recalls = 1;
    options.faults.withhold_block0_polls = -1;
    connect_with(options);
    LogCapture logs;
    const StateImage before = dsp_->raw_state();
    ASSERT_TRUE(dsp_->recall_preset(2));
    ASSERT_TRUE(dsp_->refresh_state());
    EXPECT_EQ(
        logs.count("State refresh: harvested 30 blocks from broadcast, polled 0, missing [0]"), 1);
    EXPECT_EQ(dsp_->last_missed(), std::vector<int>{0});
    EXPECT_EQ(polled_blocks(*sim_), (std::vector<int>{0, 0, 0}));  // three attempts
    // The missed block keeps what the image held before.
    const StateImage img = dsp_->raw_state();
    EXPECT_TRUE(std::equal(img.begin(), img.begin() + 50, before.begin()));
}

TEST_F(Refresh, PollRepliesArrivingInPiecesAreCompleted) {
    sim::Options options = sim_options(true);
    options.faults.split_reply_bytes = 7;
    options.faults.garbage_between_frames = true;
    // Pieces come 3 ms apart: give each poll attempt room for a whole block on a busy machine.
    connect_with(options, 0.3);
    const Bytes memory = patterned_memory();
    sim_->set_memory(memory);
    LogCapture logs;
    ASSERT_TRUE(dsp_->refresh_state());
    EXPECT_EQ(logs.count("State refresh: harvested 0 blocks from broadcast, polled 31, missing []"),
              1)
        << ::testing::PrintToString(logs.texts());
    EXPECT_TRUE(first_blocks_equal(dsp_->raw_state(), memory, 31));
    // The decoders ran on the new image: input 1's gain bytes 146-147 of the pattern are
    // 00 07, raw 1792, which is (1792 - 280) / 10 dB.
    ASSERT_EQ(memory[146], 0x00);
    ASSERT_EQ(memory[147], 0x07);
    EXPECT_EQ(dsp_->state().inputs[0].gain, 151.2);
}

TEST_F(Refresh, NotConnectedReturnsFalseAndTouchesNothing) {
    LogCapture logs;
    auto dsp = make_session(unused_port());
    EXPECT_FALSE(dsp->refresh_state());
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_FALSE(dsp->rx_paused());
}

TEST_F(Refresh, ClosedConnectionFailsTheRefreshAndKeepsTheImage) {
    connect_with(sim_options(true));
    const StateImage before = dsp_->raw_state();
    auto faults = sim_->faults();
    faults.close_after_frames = 1;  // the first 0x56 closes it
    sim_->set_faults(faults);
    LogCapture logs;
    EXPECT_FALSE(dsp_->refresh_state());
    EXPECT_EQ(logs.count_prefix("State refresh failed: "), 1);
    EXPECT_EQ(dsp_->raw_state(), before);
    EXPECT_FALSE(dsp_->rx_paused());
}

// Broadcast frames are taken by their header alone: whatever their closing bytes, the
// latest one for an index wins, and an index of 32 or more is skipped whole.
TEST(RefreshHarvest, LatestFrameWinsAndOutOfRangeIndexIsSkipped) {
    auto broadcast = [](std::uint8_t index, std::uint8_t fill, bool mangled) {
        Bytes data(51, fill);
        data[0] = index;
        Bytes f = unit_frame(0x24, data);
        if (mangled) {
            f[f.size() - 1] ^= 0xFF;  // wrong checksum
            f[f.size() - 2] = 0x00;   // no end marker
        }
        return f;
    };
    FakeUnit unit([&](const Bytes& f) {
        if (f[5] == 0x27) return unit_frame(0x24, Bytes(51, f[6]));  // polls: block i full of i
        return Bytes{};
    });
    auto dsp = make_session(unit.port());
    ASSERT_TRUE(dsp->connect());
    Bytes burst = broadcast(3, 0xA1, false);
    for (const Bytes& b :
         {broadcast(40, 0xB2, false), broadcast(3, 0xC3, true), broadcast(31, 0xD4, false)})
        burst.insert(burst.end(), b.begin(), b.end());
    unit.write(burst);  // on its way before the refresh starts reading
    LogCapture logs;
    ASSERT_TRUE(dsp->refresh_state());
    EXPECT_EQ(logs.count("State refresh: harvested 1 blocks from broadcast, polled 30, missing []"),
              1);
    const StateImage img = dsp->raw_state();
    EXPECT_EQ(img[3 * 50], 0xC3);
    EXPECT_EQ(img[3 * 50 + 49], 0xC3);
    EXPECT_EQ(img[31 * 50], 0xD4);  // stored, though never counted or polled
    EXPECT_EQ(img[4 * 50], 4);      // polled
}

}  // namespace
}  // namespace d73::test

/*
 * Drives one session against an emulated unit from many threads at once: both loops, four workers
 * that command, store, read and pause reception, and on top of them a refresh, a reconnect and a
 * connect. The workers ignore what their calls return, since a reconnect may take the link away
 * under them. The closing checks run after the workers have joined, when the session has to settle
 * and take a command as usual.
 */
#include <gtest/gtest.h>

#include <thread>

#include "log_capture.hpp"
#include "sim_fixture.hpp"

namespace d73::test {
namespace {

// Commands, refreshes, readers and a reconnect all at once, with both loops running: the
// sanitizer builds watch for races, and the session must come out connected and whole.
TEST(Concurrency, CommandsRefreshesReadersAndAReconnectAtOnce) {
    sim::SimServer sim(sim_options(true));
    LogCapture logs;  // keeps the run quiet
    auto dsp = make_session(sim.port());
    ASSERT_TRUE(dsp->connect());
    // Both loops are declared after the session, so leaving the test, even early, stops and joins
    // them before the session is destroyed.
    std::jthread heartbeat([&](std::stop_token st) { dsp->heartbeat_loop(st); });
    std::jthread receiver([&](std::stop_token st) { dsp->receive_loop(st); });

    std::atomic<bool> done{false};
    std::vector<std::jthread> workers;
    workers.emplace_back([&] {
        for (int k = 0; !done; ++k) {
            dsp->set_gain(k % 12, -(k % 40));
            dsp->set_mute(k % 12, k % 2 == 0);
            dsp->set_name(k % 12, "N" + std::to_string(k));
            // Channel 4 is an output, which has bands 0 to 8; on an input, band 8 would throw.
            dsp->set_eq(4, k % 9, 0, 1000, 1, 0, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    workers.emplace_back([&] {
        for (int k = 0; !done; ++k) {
            dsp->store_preset(1 + k % 20, std::string("S") + std::to_string(k));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    workers.emplace_back([&] {
        while (!done) {
            (void)dsp->state();
            (void)dsp->meters();
            auto l = dsp->live_preset();
            auto missed = dsp->last_missed();
            (void)dsp->raw_state();
            dsp->set_ip("127.0.0.1");
            dsp->set_prs_template("x.prs");
            (void)dsp->prs_template();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    workers.emplace_back([&] {
        // Reception stays paused while this object lives, so it has resumed once the worker is
        // joined.
        auto pause = dsp->pause_rx();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });

    EXPECT_TRUE(dsp->refresh_state());
    std::jthread refresher([&] { dsp->refresh_state(); });
    std::jthread reconnecter([&] { dsp->reconnect(); });
    dsp->connect();
    refresher.join();
    reconnecter.join();
    // Has to precede the joins: three of the workers loop until they see it.
    done = true;
    for (auto& w : workers) w.join();

    EXPECT_FALSE(dsp->rx_paused());
    // Whatever interleaving happened, the keep-alive loop ends up connected.
    EXPECT_TRUE(eventually([&] { return dsp->connected(); }, 30));
    EXPECT_TRUE(dsp->set_gain(0, -6.0));
    EXPECT_EQ(dsp->state().inputs[0].gain, -6.0);
}

}  // namespace
}  // namespace d73::test

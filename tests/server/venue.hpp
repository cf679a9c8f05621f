#pragma once
// A venue of emulated units: the first unit on 127.0.0.1 (connected), further emulators on
// 127.0.0.2 onwards sharing its port, the unit port of the server under test.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "rig/rig.hpp"
#include "server/unit_registry.hpp"
#include "server_fixture.hpp"

namespace d73::test {

inline std::string unit_host(int n) {
    return "127.0.0." + std::to_string(n);
}

// The first unit on 127.0.0.1 (connected) and `further` emulators on 127.0.0.2 onwards, not
// yet listed.
class Venue {
  public:
    explicit Venue(int further) {
        stack_ = std::make_unique<Stack>(
            true, 0, Timing::real().scaled(SCALE), [](server::AppContext& ctx) {
                ctx.units =
                    std::make_shared<server::UnitRegistry>(ctx.dsp.timing(), ctx.address->port());
                ctx.rig = std::make_shared<rig::Rig>();
            });
        for (int n = 2; n < 2 + further; ++n) {
            sim::Options options;
            options.time_scale = SCALE;
            options.immediate_broadcast = true;
            options.host = unit_host(n);
            options.port = stack_->sim().port();
            sims_.push_back(std::make_unique<sim::SimServer>(options));
        }
    }

    Stack& stack() { return *stack_; }
    // Emulator of unit n (1 = the first).
    sim::SimServer& sim(int n) {
        return n == 1 ? stack_->sim() : *sims_[static_cast<std::size_t>(n - 2)];
    }
    int count() const { return static_cast<int>(sims_.size()) + 1; }

    // Lists every further unit and waits until all are connected.
    void add_all() {
        for (int n = 2; n <= count(); ++n)
            EXPECT_EQ(stack_->post_ok("/api/units/add", json{{"address", unit_host(n)}})["ok"],
                      true);
        EXPECT_TRUE(eventually([&] { return all_connected(); }, 60));
    }
    bool all_connected() {
        const auto list = stack_->get_ok("/api/units")["units"];
        return list.size() == static_cast<std::size_t>(count()) &&
               std::all_of(list.begin(), list.end(),
                           [](const auto& u) { return u["state"] == "connected"; });
    }
    ojson unit_entry(const std::string& host) {
        const auto answer = stack_->get_ok("/api/units");
        for (const auto& u : answer["units"])
            if (u["address"] == host) return u;
        return {};
    }

  private:
    std::vector<std::unique_ptr<sim::SimServer>> sims_;  // outlive the server's sessions
    std::unique_ptr<Stack> stack_;
};

}  // namespace d73::test

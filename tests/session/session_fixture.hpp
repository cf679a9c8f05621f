#pragma once
// Sessions on loopback with scaled timing.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "../common/eventually.hpp"
#include "prs/page_preset.hpp"
#include "session/dsp_connection.hpp"

namespace d73::test {

inline constexpr double SCALE = 0.1;

inline std::unique_ptr<DSPConnection> make_session(int port, double scale = SCALE) {
    auto address = std::make_shared<UnitAddress>("127.0.0.1", port);
    return std::make_unique<DSPConnection>(address, Timing::real().scaled(scale));
}

// A session whose streams come from connector (a unit in memory) instead of TCP.
inline std::unique_ptr<DSPConnection> make_session(Connector connector, double scale = SCALE) {
    auto address = std::make_shared<UnitAddress>("127.0.0.1", 9761);
    return std::make_unique<DSPConnection>(address, Timing::real().scaled(scale),
                                           std::move(connector));
}

// A session with both loops running, as the programs run it.
struct Running {
    explicit Running(int port) : dsp(make_session(port)) {}
    explicit Running(Connector connector) : dsp(make_session(std::move(connector))) {}
    void start() {
        heartbeat = std::jthread([this](std::stop_token st) { dsp->heartbeat_loop(st); });
        receiver = std::jthread([this](std::stop_token st) { dsp->receive_loop(st); });
    }
    ~Running() {
        heartbeat.request_stop();
        receiver.request_stop();
    }
    LinkPhase phase() const { return dsp->connection_status().phase; }
    std::unique_ptr<DSPConnection> dsp;
    std::jthread heartbeat;
    std::jthread receiver;
};

// The live preset in the page's shape, as /api/livestate serves it; null while there is none.
inline nlohmann::ordered_json live_page(const DSPConnection& dsp) {
    const auto live = dsp.live_preset();
    return live ? ui_preset(live->preset, live->name) : nlohmann::ordered_json();
}

// A port on loopback where nothing listens.
int unused_port();

}  // namespace d73::test

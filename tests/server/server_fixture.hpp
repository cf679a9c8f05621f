#pragma once
// The HTTP application on a free loopback port, in front of a session on the in-process
// emulator, with scaled timing.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "../session/session_fixture.hpp"  // SCALE, eventually, unused_port
#include "protocol/frame.hpp"
#include "server/app.hpp"
#include "session/dsp_connection.hpp"
#include "sim/sim_server.hpp"
#include "temp_dir.hpp"

namespace d73::test {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Frames the emulator received, keep-alives left out.
std::vector<Bytes> received(const sim::SimServer& sim);

// A whole stack: emulator, session, context over a temporary resource/data folder, server.
class Stack {
  public:
    // unit_port 0: the emulator's port; connect: run the handshake before serving.
    // setup runs on the context before the server starts.
    explicit Stack(bool connect, int unit_port = 0, Timing timing = Timing::real().scaled(SCALE),
                   const std::function<void(server::AppContext&)>& setup = {});
    ~Stack();

    httplib::Result post(const std::string& path, const std::string& body,
                         const std::string& type = "application/json");
    httplib::Result post(const std::string& path, const json& body) {
        return post(path, body.dump());
    }
    httplib::Result get(const std::string& path);
    // The answer of a request that must succeed with a JSON body.
    ojson post_ok(const std::string& path, const json& body);
    ojson get_ok(const std::string& path);
    // A change of many values approved as the page approves it: the first call's plan sent
    // by a second naming it. The first call's answer when it holds no plan.
    ojson send_planned(const std::string& path, const json& body);

    sim::SimServer& sim() { return *sim_; }
    DSPConnection& dsp() { return *dsp_; }
    server::AppContext& ctx() { return *ctx_; }
    const TempDir& dir() const { return dir_; }
    int port() const { return port_; }

  private:
    TempDir dir_;
    std::unique_ptr<sim::SimServer> sim_;
    std::unique_ptr<DSPConnection> dsp_;
    std::unique_ptr<server::AppContext> ctx_;
    std::unique_ptr<server::HttpServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// Whatever requests sent before now, known for sure once a marker frame (a gain of input 4)
// sent after them has reached the emulator; the marker itself is left out.
std::vector<Bytes> sent_before_marker(Stack& stack);

}  // namespace d73::test

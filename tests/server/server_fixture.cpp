/*
 * Runs the real HTTP application against an in-process emulator so that tests can act as a browser
 * would. The constructor builds from the bottom up: emulator, session, context, then the server on
 * a thread of its own, and the destructor takes them down the other way. The request helpers open
 * a new client for each call, and the _ok forms also record a test failure when the answer is
 * missing or its status is not 200. Frames are read back from the emulator itself, so a test sees
 * what reached the unit, not what the session meant to send.
 */
#include "server_fixture.hpp"

#include <arpa/inet.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "access/access_state.hpp"
#include "server/remote_listener.hpp"

namespace d73::test {

std::vector<Bytes> received(const sim::SimServer& sim) {
    std::vector<Bytes> out;
    const Bytes keepalive = build_packet(0x40);
    for (const auto& f : sim.frames())
        if (f.bytes != keepalive) out.push_back(f.bytes);
    return out;
}

Stack::Stack(bool connect, int unit_port, Timing timing,
             const std::function<void(server::AppContext&)>& setup) {
    sim::Options options;
    options.time_scale = SCALE;
    options.immediate_broadcast = true;
    sim_ = std::make_unique<sim::SimServer>(options);

    // Zero takes the port of the emulator made above. With another port the session talks to
    // whatever listens there, and sim() then shows none of its frames.
    auto address = std::make_shared<UnitAddress>("127.0.0.1", unit_port ? unit_port : sim_->port());
    dsp_ = std::make_unique<DSPConnection>(address, timing);
    write_file(dir_ / "index.html", "<!doctype html><title>D73</title>");
    std::filesystem::copy_file(std::filesystem::path(D73_SOURCE_DIR) / "resources/00_base.prs",
                               dir_ / "00_base.prs");
    ctx_.reset(new server::AppContext{*dsp_, address, dir_.path(), dir_.path(), {}});
    ctx_->pacing = server::RoutePacing::real().scaled(SCALE);
    ctx_->access = std::make_shared<access::AccessState>(dir_ / access::ACCESS_FILE_NAME);
    ctx_->remote = std::make_shared<server::RemoteListener>(*ctx_);
    if (connect) {
        EXPECT_TRUE(dsp_->connect());
    }

    if (setup) setup(*ctx_);
    server_ = server::make_app(*ctx_);
    port_ = server_->bind_loopback(0);
    thread_ = std::thread([this] { server_->serve(); });
    eventually([this] { return server_->serving(); });
}

// Requests are stopped before the background work is joined, so that no handler can add more of
// it. The context holds a reference to the session, and the server is built on the context, so
// both go before dsp_.
Stack::~Stack() {
    if (ctx_->remote) ctx_->remote->stop();
    server_->stop_serving();
    thread_.join();
    ctx_->background.join_all();
    server_.reset();
    ctx_.reset();
    dsp_.reset();
    sim_.reset();
}

httplib::Result Stack::post(const std::string& path, const std::string& body,
                            const std::string& type) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    return client.Post(path.c_str(), body, type.c_str());
}

httplib::Result Stack::get(const std::string& path) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    return client.Get(path.c_str());
}

ojson Stack::post_ok(const std::string& path, const json& body) {
    auto res = post(path, body);
    if (!res) {
        ADD_FAILURE() << path << ": no answer";
        return {};
    }
    EXPECT_EQ(res->status, 200) << path << " " << body.dump() << ": " << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    // With exceptions off, a body that is not JSON gives a discarded value instead of a throw.
    return ojson::parse(res->body, nullptr, false);
}

ojson Stack::send_planned(const std::string& path, const json& body) {
    json preview = body;
    preview["preview"] = true;
    const ojson planned = post_ok(path, preview);
    if (!planned.contains("plan")) return planned;
    // Starts again from the caller's body, so the preview flag is not carried into the call that
    // applies the plan.
    json approved = body;
    approved["plan"] = planned["plan"]["id"];
    return post_ok(path, approved);
}

ojson Stack::get_ok(const std::string& path) {
    auto res = get(path);
    if (!res) {
        ADD_FAILURE() << path << ": no answer";
        return {};
    }
    EXPECT_EQ(res->status, 200) << path << ": " << res->body;
    return ojson::parse(res->body, nullptr, false);
}

std::vector<Bytes> sent_before_marker(Stack& stack) {
    // Must equal, byte for byte, the frame the gain request below causes: channel index 3 at 0 dB.
    // The call therefore leaves input 4 at 0 dB.
    const Bytes marker = build_packet(0x34, {3, 0x18, 0x01});
    EXPECT_EQ(stack.post_ok("/api/gain", {{"channel", 3}, {"db", 0}}), ojson({{"ok", true}}));
    eventually(
        [&] {
            const auto frames = received(stack.sim());
            // Only the last frame is compared. received() drops keep-alives, so one arriving after
            // the marker does not hide it.
            return !frames.empty() && frames.back() == marker;
        },
        5);
    auto frames = received(stack.sim());
    EXPECT_FALSE(frames.empty());
    if (!frames.empty()) frames.pop_back();
    return frames;
}

}  // namespace d73::test

// Round trips through the HTTP application in front of a session on the in-process
// emulator: a state read, and a gain change until its frame reaches the emulator.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <httplib.h>

#include "server/app.hpp"
#include "session/dsp_connection.hpp"
#include "sim/sim_server.hpp"

namespace {

using namespace d73;

// Members are built in declaration order, and each needs the ones before it: the address takes the
// emulator's port, the session takes the address, and the context takes both. Reordering them
// would read unbuilt members.
struct Stack {
    sim::SimServer sim{[] {
        sim::Options o;
        o.time_scale = 0.1;
        o.immediate_broadcast = true;
        return o;
    }()};
    std::shared_ptr<UnitAddress> address = std::make_shared<UnitAddress>("127.0.0.1", sim.port());
    DSPConnection dsp{address, Timing::real().scaled(0.1)};
    server::AppContext ctx{dsp,
                           address,
                           std::filesystem::temp_directory_path(),
                           std::filesystem::temp_directory_path(),
                           {}};
    std::unique_ptr<server::HttpServer> app = server::make_app(ctx);
    std::thread thread;
    int port = 0;

    Stack() {
        dsp.connect();
        // Port 0 leaves the choice of port to the system, so the clients must use the number
        // returned here.
        port = app->bind_loopback(0);
        thread = std::thread([this] { app->serve(); });
        while (!app->serving()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The stop has to come first, since the join waits for serve() to return.
    ~Stack() {
        app->stop_serving();
        thread.join();
    }
};

Stack& stack() {
    // Built on the first call and shared by both benchmarks, so the session connects once, before
    // either timing loop.
    static Stack s;
    return s;
}

void BM_GetState(benchmark::State& state) {
    httplib::Client client("127.0.0.1", stack().port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        auto res = client.Get("/api/state");
        benchmark::DoNotOptimize(res);
    }
}
BENCHMARK(BM_GetState)->Unit(benchmark::kMicrosecond);

// From the request until the emulator has the frame.
void BM_GainToWire(benchmark::State& state) {
    auto& s = stack();
    httplib::Client client("127.0.0.1", s.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    int db = 0;
    for (auto _ : state) {
        // Without this, the previous iteration's gain frame would end the wait at once.
        s.sim.clear_frames();
        const auto start = std::chrono::steady_clock::now();
        // The level runs from -0 to -59 and then wraps, so consecutive requests differ.
        client.Post("/api/gain", R"({"channel": 0, "db": -)" + std::to_string(db++ % 60) + "}",
                    "application/json");
        while (true) {
            bool seen = false;
            for (const auto& f : s.sim.frames())
                if (f.bytes.size() > 5 && f.bytes[5] == 0x34) seen = true;
            if (seen) break;
            std::this_thread::yield();
        }
        // Post returns only once the answer is in, so the time covers the whole HTTP exchange even
        // when the frame arrived earlier.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_GainToWire)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

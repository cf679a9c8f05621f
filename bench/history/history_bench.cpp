// What the history and OSC cost a gain: its time from the request until the emulator has
// the frame, over HTTP and over OSC, with the history off and on; and the CPU the program
// spends on 1,000 changes a second with the history off and on.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include <httplib.h>

#include "history/history.hpp"
#include "osc/message.hpp"
#include "osc/osc_server.hpp"
#include "protocol/commands.hpp"
#include "prs/layout.hpp"
#include "server/app.hpp"
#include "session/dsp_connection.hpp"
#include "session/event_bus.hpp"
#include "session/frame_effect.hpp"
#include "sim/sim_server.hpp"

namespace {

using namespace d73;
using Clock = std::chrono::steady_clock;

// No pause between frames: the benchmarks send faster than a unit takes them, so that the
// cost measured is the program's, not the pacing's.
Timing bench_timing() {
    Timing t = Timing::real().scaled(0.1);
    t.frame_gap = Seconds(0);
    return t;
}

struct Stack {
    std::filesystem::path dir;
    sim::SimServer sim{[] {
        sim::Options o;
        o.time_scale = 0.1;
        o.immediate_broadcast = true;
        return o;
    }()};
    std::shared_ptr<UnitAddress> address = std::make_shared<UnitAddress>("127.0.0.1", sim.port());
    DSPConnection dsp{address, bench_timing()};
    server::AppContext ctx;
    std::unique_ptr<server::HttpServer> app;
    std::unique_ptr<osc::OscServer> osc;
    std::thread thread;
    int port = 0;

    explicit Stack(bool history)
        : dir(std::filesystem::temp_directory_path() /
              ("d73-history-bench-" + std::to_string(::getpid()) + (history ? "-on" : "-off"))),
          ctx{dsp, address, dir, dir, {}} {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ctx.events = std::make_shared<EventBus>();
        if (history) {
            ctx.history = std::make_shared<history::History>(dir / history::HISTORY_FILE_NAME,
                                                             Timing::real().history_commit);
            ctx.events->take([h = ctx.history](const UnitEvent& e) { h->take(e); });
            dsp.publish_events(ctx.events);
        }
        dsp.connect();
        app = server::make_app(ctx);
        port = app->bind_loopback(0);
        thread = std::thread([this] { app->serve(); });
        while (!app->serving()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        osc = std::make_unique<osc::OscServer>(ctx, 0);
    }
    ~Stack() {
        osc.reset();
        app->stop_serving();
        thread.join();
        std::filesystem::remove_all(dir);
    }

    std::size_t gains() const {
        std::size_t n = 0;
        for (const auto& f : sim.frames())
            if (f.bytes.size() > 5 && f.bytes[5] == 0x34) ++n;
        return n;
    }
    void wait_gains(std::size_t n) const {
        while (gains() < n) std::this_thread::yield();
    }
};

Stack& stack(bool history) {
    static Stack off(false);
    static Stack on(true);
    return history ? on : off;
}

// A show controller's socket.
struct Controller {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    explicit Controller(int port) {
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Controller() { ::close(fd); }
    void gain(float db) {
        const Bytes bytes = osc::encode({"/d73/1/in/1/gain", {db}});
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
};

// Argument 0: 0 over HTTP, 1 over OSC; argument 1: the history off or on.
void BM_GainToUnit(benchmark::State& state) {
    const bool over_osc = state.range(0) != 0;
    auto& s = stack(state.range(1) != 0);
    httplib::Client client("127.0.0.1", s.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    Controller controller(s.osc->port());
    int db = 0;
    for (auto _ : state) {
        s.sim.clear_frames();
        const float value = -static_cast<float>(1 + db++ % 60);
        const auto start = Clock::now();
        if (over_osc)
            controller.gain(value);
        else
            client.Post("/api/gain", "{\"channel\": 0, \"db\": " + std::to_string(value) + "}",
                        "application/json");
        s.wait_gains(1);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetLabel(std::string(over_osc ? "OSC" : "HTTP") +
                   (state.range(1) ? ", history on" : ", history off"));
}
BENCHMARK(BM_GainToUnit)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The session's own part: from set_gain until the emulator has the frame.
void BM_SessionGainToUnit(benchmark::State& state) {
    auto& s = stack(state.range(0) != 0);
    int db = 0;
    for (auto _ : state) {
        s.sim.clear_frames();
        const auto start = Clock::now();
        s.dsp.set_gain(0, -static_cast<double>(1 + db++ % 60));
        s.wait_gains(1);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetLabel(state.range(0) ? "history on" : "history off");
}
BENCHMARK(BM_SessionGainToUnit)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One second of 1,000 gain changes, each one ms after the last, as a session's calls; the
// CPU the whole process used in it (the emulator's share is the same either way).
void BM_ThousandChangesASecond(benchmark::State& state) {
    auto& s = stack(state.range(0) != 0);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        s.sim.clear_frames();
        const double cpu_start = cpu_seconds();
        const auto start = Clock::now();
        for (int k = 0; k < 1000; ++k) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(k));
            s.dsp.set_gain(0, -static_cast<double>(1 + k % 2));
        }
        s.wait_gains(1000);
        if (s.ctx.history) {
            s.ctx.events->flush();
            s.ctx.history->flush();
        }
        cpu += cpu_seconds() - cpu_start;
        wall += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["cpu_share"] = cpu / wall;
    state.SetLabel(state.range(0) ? "history on" : "history off");
}
BENCHMARK(BM_ThousandChangesASecond)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// The shipped base preset as a unit's image, beside the bench's program; zeros without it.
StateImage base_image() {
    StateImage image{};
    std::ifstream in(
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "resources/00_base.prs",
        std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t k = 0; k < image.size() && k + IMAGE_SHIFT < file.size(); ++k)
        image[k] = file[k + IMAGE_SHIFT];
    return image;
}

// The logging path alone, without a unit or its sockets: 1,000 gain changes published as the
// session publishes them (the frame, the image before it), handed off by the bus, read into
// rows and committed; the CPU of the whole process per change. At 1,000 changes a second,
// `cpu_us_per_change` / 10 is the history's share of one core in percent.
void BM_LoggingPathPerChange(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("d73-logging-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        EventBus bus;
        auto history = std::make_shared<history::History>(dir / history::HISTORY_FILE_NAME,
                                                          Timing::real().history_commit);
        bus.take([history](const UnitEvent& e) { history->take(e); });
        StateImage image = base_image();
        double cpu = 0;
        std::size_t changes = 0;
        for (auto _ : state) {
            const double cpu_start = cpu_seconds();
            for (int k = 0; k < 1000; ++k) {
                UnitEvent e;
                e.unit = "127.0.0.1";
                e.frame = frames::set_gain(k % 12, -static_cast<double>(1 + k % 7));
                e.before = std::make_shared<const StateImage>(image);
                apply_frame(image, e.frame);
                bus.publish(std::move(e));
            }
            bus.flush();
            history->flush();
            cpu += cpu_seconds() - cpu_start;
            changes += 1000;
        }
        state.counters["cpu_us_per_change"] = cpu / static_cast<double>(changes) * 1e6;
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoggingPathPerChange)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The units for bench/units/run, in one process, at real timing:
//   units_probe --units N --port P --server S --go FILE [--gains G]
// listens as N emulated units on 127.0.0.1 to 127.0.0.N, port P, for a server on port S
// (on 127.0.0.1) that lists them all. It times each unit's connection from the first frame
// any unit received until the server's /api/units calls that unit connected, and prints
//   handshake: N units, first frame to connected: one X s, ..., all Y s
//   ready
// When FILE appears, units 2 to N are read back over and over (POST /api/refresh naming
// each, one client each), while G gains go to unit 1, 60 ms apart, each timed from its
// request until unit 1 has the frame. Then it prints
//   gain alone: ..., gain: ..., read-backs: ...
// and goes on being the units until it is stopped.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "../probe_common.hpp"
#include "sim/sim_server.hpp"

namespace {

using d73::probe::Clock;
using d73::probe::ms;
using namespace std::chrono_literals;

std::string _host(int n) {
    return "127.0.0." + std::to_string(n);
}

// Unit n's entry of /api/units says connected.
std::vector<bool> _connected(httplib::Client& client, int count) {
    std::vector<bool> out(static_cast<std::size_t>(count), false);
    auto res = client.Get("/api/units");
    if (!res || res->status != 200) return out;
    const auto answer = nlohmann::json::parse(res->body, nullptr, false);
    if (!answer.is_object() || !answer.contains("units")) return out;
    for (const auto& unit : answer["units"]) {
        const std::string address = unit.value("address", "");
        for (int n = 1; n <= count; ++n)
            if (address == _host(n) && unit.value("connected", false))
                out[static_cast<std::size_t>(n - 1)] = true;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = d73::probe::options(argc, argv, 1);
    const int count = std::stoi(d73::probe::option(args, "--units", "8"));
    const int port = std::stoi(d73::probe::option(args, "--port", "9761"));
    const int server_port = std::stoi(d73::probe::option(args, "--server", "5000"));
    const std::filesystem::path go = d73::probe::option(args, "--go", "go");
    const int gains = std::stoi(d73::probe::option(args, "--gains", "200"));
    if (count < 1 || count > 254) {
        std::fprintf(stderr,
                     "usage: units_probe --units N --port P --server S --go FILE [--gains G]\n");
        return 2;
    }

    std::vector<std::unique_ptr<d73::sim::SimServer>> sims;
    for (int n = 1; n <= count; ++n) {
        d73::sim::Options options;
        options.host = _host(n);
        options.port = port;
        sims.push_back(std::make_unique<d73::sim::SimServer>(options));
    }
    std::printf("units: %d listening on port %d\n", count, port);
    std::fflush(stdout);

    // The clock starts with the first frame any unit receives.
    Clock::time_point first{};
    while (first == Clock::time_point{}) {
        for (const auto& sim : sims) {
            const auto frames = sim->frames();
            if (!frames.empty() && (first == Clock::time_point{} || frames.front().at < first))
                first = frames.front().at;
        }
        if (first == Clock::time_point{}) std::this_thread::sleep_for(5ms);
    }
    httplib::Client client("127.0.0.1", server_port);
    client.set_keep_alive(true);
    std::vector<double> seconds(static_cast<std::size_t>(count), 0);
    for (int left = count; left > 0;) {
        const auto connected = _connected(client, count);
        const double now = ms(Clock::now() - first) / 1000;
        left = 0;
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            if (connected[i] && seconds[i] == 0) seconds[i] = now;
            if (seconds[i] == 0) ++left;
        }
        if (left) std::this_thread::sleep_for(20ms);
    }
    std::printf("handshake: %d units, first frame to connected:", count);
    for (double s : seconds) std::printf(" %.2f", s);
    std::printf(" s, all %.2f s\nready\n", *std::max_element(seconds.begin(), seconds.end()));
    std::fflush(stdout);

    while (!std::filesystem::exists(go)) std::this_thread::sleep_for(10ms);

    // Unit 1's gains alone first, as the floor the machine's load sets; then again while
    // every other unit is read back.
    d73::sim::SimServer& unit1 = *sims.front();
    client.set_tcp_nodelay(true);
    const auto time_gains = [&](const char* heading) {
        d73::probe::time_gains(unit1, gains, heading,
                               [&](int db) { return d73::probe::post_gain(client, db); });
    };
    time_gains("gain alone:");

    std::atomic<bool> reading{true};
    std::atomic<int> read_backs{0}, refused{0};
    std::vector<std::thread> readers;
    for (int n = 2; n <= count; ++n)
        readers.emplace_back([&, n] {
            httplib::Client reader("127.0.0.1", server_port);
            reader.set_keep_alive(true);
            reader.set_read_timeout(60s);
            const std::string body = "{\"unit\": \"" + _host(n) + "\"}";
            while (reading.load()) {
                auto res = reader.Post("/api/refresh", body, "application/json");
                const bool ok =
                    res && res->status == 200 && res->body.find("\"ok\":true") != std::string::npos;
                ++(ok ? read_backs : refused);
            }
        });
    std::this_thread::sleep_for(1s);  // every read-back under way
    // Counted while the gains go, so the figure says the read-backs really ran meanwhile.
    const int before = read_backs.load();
    time_gains("gain:");
    const int total = read_backs.load() - before;
    reading.store(false);
    for (auto& reader : readers) reader.join();
    const int not_done = refused.load();
    std::printf("read-backs: units 2-%d, %d completed while the gains went, %d failed\n", count,
                total, not_done);
    std::fflush(stdout);
    while (true) std::this_thread::sleep_for(1s);
}

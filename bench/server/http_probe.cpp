// Measurements bench/server/run needs beyond wrk:
//   http_probe unit --port P --server S --go FILE [--gains N] [--python-client SCRIPT]
//       is the unit (the emulator, in process) on port P for a server on port S. Once the
//       server's handshake is done it prints "unit: ready"; each time FILE appears it sends
//       N gains to the server, 60 ms apart, and prints the time from each request until the
//       unit has its frame (median and 99th percentile), labelled with FILE's first line.
//       A label starting with "python" sends them with the Python client SCRIPT, any other
//       from this process. It goes on being the unit meanwhile.
//   http_probe burst --port P [--count N] [--path /api/state]
//       opens N connections at once, asks each for the path and prints the slowest answer
//       and how many waited 1 s or more (a full listen queue drops connection requests,
//       and the client sends them again only after a second).
//   http_probe hops [--count N]
//       the floor under a gain's time: one byte passed over loopback from this thread to a
//       second and on to a third, N times 60 ms apart as the gains are sent, and the median
//       and 90th percentile from the first send until the third thread has it. No HTTP.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include "../probe_common.hpp"
#include "sim/sim_server.hpp"

namespace {

using d73::probe::Clock;
using d73::probe::ms;
using d73::probe::percentile;
using namespace std::chrono_literals;

// The slower client: a Python script on pipes. It is told each gain and answers with the
// monotonic clock at which its request started, the same clock as Clock here.
class PythonClient {
  public:
    PythonClient(const std::string& script, int port) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            const std::string p = std::to_string(port);
            ::execlp("python3", "python3", script.c_str(), p.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
    }
    ~PythonClient() {
        std::fclose(to_);
        std::fclose(from_);
        ::waitpid(pid_, nullptr, 0);
    }
    // The start of the request, or nothing when it failed.
    std::optional<Clock::time_point> post(int db) {
        std::fprintf(to_, "%d\n", db);
        std::fflush(to_);
        long long start_ns = 0;
        int status = 0;
        if (std::fscanf(from_, "%lld %d", &start_ns, &status) != 2 || status != 200)
            return std::nullopt;
        return Clock::time_point(std::chrono::nanoseconds(start_ns));
    }

  private:
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

// Sends `gains` gains, 60 ms apart, with the client the label names.
void gain_series(d73::sim::SimServer& sim, int server_port, int gains, const std::string& label,
                 const std::string& python_script) {
    std::unique_ptr<httplib::Client> client;
    std::unique_ptr<PythonClient> python;
    if (label.rfind("python", 0) == 0) {
        python = std::make_unique<PythonClient>(python_script, server_port);
    } else {
        client = std::make_unique<httplib::Client>("127.0.0.1", server_port);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
    }
    d73::probe::time_gains(sim, gains, "gain " + label + ":", [&](int db) {
        return python ? python->post(db) : d73::probe::post_gain(*client, db);
    });
}

int unit(const std::map<std::string, std::string>& args) {
    d73::sim::Options options;
    options.port = std::stoi(d73::probe::option(args, "--port", "9761"));
    d73::sim::SimServer sim(options);
    const int server_port = std::stoi(d73::probe::option(args, "--server", "5000"));
    const std::filesystem::path go = d73::probe::option(args, "--go", "go");
    const int gains = std::stoi(d73::probe::option(args, "--gains", "200"));
    const std::string python_script = d73::probe::option(args, "--python-client", "gain_client.py");
    std::printf("unit: listening on 127.0.0.1:%d\n", sim.port());
    std::fflush(stdout);

    while (!sim.client_ready()) std::this_thread::sleep_for(10ms);
    std::printf("unit: ready\n");
    std::fflush(stdout);
    // Each time the go file appears, one series with the client and label it names.
    while (true) {
        while (!std::filesystem::exists(go)) std::this_thread::sleep_for(10ms);
        std::string label;
        std::getline(std::ifstream(go), label);
        std::filesystem::remove(go);
        gain_series(sim, server_port, gains, label.empty() ? "probe" : label, python_script);
    }
}

int burst(const std::map<std::string, std::string>& args) {
    const int port = std::stoi(d73::probe::option(args, "--port", "5000"));
    const int count = std::stoi(d73::probe::option(args, "--count", "300"));
    const std::string path = d73::probe::option(args, "--path", "/api/state");
    const std::string request = "GET " + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    struct Conn {
        int fd = -1;
        bool sent = false, done = false, ok = false;
        Clock::time_point start, end;
        std::string answer;
    };
    std::vector<Conn> conns(static_cast<std::size_t>(count));
    for (auto& c : conns) {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        c.start = Clock::now();
        ::connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    const auto deadline = Clock::now() + 10s;
    int open = count;
    while (open > 0 && Clock::now() < deadline) {
        std::vector<pollfd> fds;
        std::vector<Conn*> which;
        for (auto& c : conns)
            if (!c.done) {
                fds.push_back({c.fd, static_cast<short>(c.sent ? POLLIN : POLLOUT), 0});
                which.push_back(&c);
            }
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            Conn& c = *which[i];
            if (!fds[i].revents) continue;
            if (!c.sent) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err == 0 && ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                                    static_cast<ssize_t>(request.size())) {
                    c.sent = true;
                    continue;
                }
                c.done = true;
            } else {
                char buf[8192];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n > 0) {
                    c.answer.append(buf, static_cast<std::size_t>(n));
                    continue;
                }
                c.done = true;
                c.ok = c.answer.rfind("HTTP/1.1 200", 0) == 0;
            }
            c.end = Clock::now();
            ::close(c.fd);
            --open;
        }
    }
    std::vector<double> times;
    int slow = 0, failed = 0;
    for (auto& c : conns) {
        if (!c.done) {
            ::close(c.fd);
            ++failed;
            continue;
        }
        if (!c.ok) ++failed;
        const double t = ms(c.end - c.start);
        times.push_back(t);
        if (t >= 1000) ++slow;
    }
    std::printf(
        "burst: %d connections, slowest %.1f ms, median %.1f ms, %d waited 1 s or more, %d "
        "failed\n",
        count, percentile(times, 1.0), percentile(times, 0.5), slow, failed);
    return failed ? 1 : 0;
}

// Two hops between threads over loopback TCP, as a gain makes them (client to server,
// server to unit), timed from the first send to the last thread's read.
int hops(const std::map<std::string, std::string>& args) {
    const int count = std::stoi(d73::probe::option(args, "--count", "100"));
    auto listener = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 1) != 0)
            throw std::runtime_error("hops: cannot listen");
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        return std::pair{fd, addr};
    };
    auto connect_to = [](const sockaddr_in& addr) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("hops: cannot connect");
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        return fd;
    };
    const auto [first_fd, first_addr] = listener();
    const auto [last_fd, last_addr] = listener();
    std::atomic<Clock::rep> arrived{0};
    std::thread last([&, fd = last_fd] {
        const int s = ::accept(fd, nullptr, nullptr);
        char b;
        while (::read(s, &b, 1) == 1) arrived = Clock::now().time_since_epoch().count();
        ::close(s);
    });
    std::thread middle([&, fd = first_fd, to = last_addr] {
        const int s = ::accept(fd, nullptr, nullptr);
        const int out = connect_to(to);
        char b;
        while (::read(s, &b, 1) == 1) [[maybe_unused]] auto n = ::write(out, &b, 1);
        ::close(out);
        ::close(s);
    });
    const int client = connect_to(first_addr);
    std::vector<double> waits;
    for (int i = 0; i < count; ++i) {
        arrived = 0;
        const auto start = Clock::now();
        if (::write(client, "x", 1) != 1) break;
        while (arrived == 0) std::this_thread::sleep_for(50us);
        waits.push_back(ms(Clock::duration(arrived.load()) - start.time_since_epoch()));
        std::this_thread::sleep_for(60ms);
    }
    ::close(client);
    middle.join();
    last.join();
    ::close(first_fd);
    ::close(last_fd);
    std::printf("hops: two loopback hops between threads, median %.3f ms, p90 %.3f ms over %zu\n",
                percentile(waits, 0.5), percentile(waits, 0.9), waits.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "unit") return unit(d73::probe::options(argc, argv, 2));
    if (mode == "burst") return burst(d73::probe::options(argc, argv, 2));
    if (mode == "hops") return hops(d73::probe::options(argc, argv, 2));
    std::fprintf(stderr,
                 "usage: http_probe unit --port P --server S --go FILE [--gains N] "
                 "[--python-client SCRIPT]\n"
                 "       http_probe burst --port P [--count N] [--path PATH]\n"
                 "       http_probe hops [--count N]\n");
    return 2;
}

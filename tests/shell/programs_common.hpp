#pragma once
// What the program tests share: a sandboxed unpackaged install and small waits.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string_view>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../common/eventually.hpp"
#include "../server/temp_dir.hpp"
#include "process.hpp"

namespace d73::test {
namespace fs = std::filesystem;
using json = nlohmann::json;

inline const fs::path BIN = D73_BIN_DIR;
inline const fs::path SOURCE = D73_SOURCE_DIR;

// An unpackaged install of one program in a temporary folder: the program with
// resources/ beside it, whose config.json names the unit before anything starts.
struct Sandbox {
    TempDir root;
    fs::path bin = root / "bin";
    fs::path resources = bin / "resources";
    Sandbox(const std::string& program, const std::string& unit_ip, const std::string& page) {
        fs::create_directories(resources);
        fs::copy_file(BIN / program, bin / program);
        fs::copy_file(SOURCE / "resources/00_base.prs", resources / "00_base.prs");
        write_file(resources / "index.html", page);
        write_file(resources / "config.json", R"({"unit_ip": ")" + unit_ip + R"("})");
        fs::create_directories(root / "home");
    }
};

inline std::string run_capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Whether something already listens on a loopback port the programs need.
inline bool port_taken(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return taken;
}

// A unit address where every connection is accepted and reset at once: each attempt fails
// the same way, and the attempts can be counted. Stopped, the address refuses.
class ResettingPort {
  public:
    ResettingPort(const char* ip, int port) {
        // Not inherited: a program started later would hold the port open, and silent.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, ip, &addr.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 16) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) _reset_next();
            }
        });
    }
    ~ResettingPort() { stop(); }
    bool listening() const { return fd_ >= 0; }
    int accepted() const { return accepted_; }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
    }

  private:
    bool _reset_next() {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return false;
        const linger reset{1, 0};
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(c);
        ++accepted_;
        return true;
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

inline std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The programs' ports are fixed (5000 for the bare server, 9761 for the unit), and other
// programs on a shared machine may hold them. Where allowed, these tests get a network of their
// own: a private loopback that the programs they start inherit.
class PrivateLoopback : public ::testing::Environment {
  public:
    void SetUp() override {
        if (::unshare(CLONE_NEWNET) != 0) return;
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr{};
        std::snprintf(ifr.ifr_name, IFNAMSIZ, "lo");
        if (::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0) {
            ifr.ifr_flags |= IFF_UP;
            ::ioctl(fd, SIOCSIFFLAGS, &ifr);
        }
        ::close(fd);
    }
};

}  // namespace d73::test

#pragma once
// The unit's address and port: process-wide, changeable while the program runs. Each
// connection attempt reads the value current at that moment.

#include <mutex>
#include <string>
#include <utility>

namespace d73 {

inline constexpr int DSP_PORT = 9761;  // the unit's TCP port

class UnitAddress {
  public:
    explicit UnitAddress(std::string host, int port = DSP_PORT)
        : host_(std::move(host)), port_(port) {}

    std::string host() const {
        std::lock_guard lock(mutex_);
        return host_;
    }
    int port() const {
        std::lock_guard lock(mutex_);
        return port_;
    }
    std::pair<std::string, int> get() const {
        std::lock_guard lock(mutex_);
        return {host_, port_};
    }
    void set_host(std::string host) {
        std::lock_guard lock(mutex_);
        host_ = std::move(host);
    }
    void set_port(int port) {
        std::lock_guard lock(mutex_);
        port_ = port;
    }

  private:
    mutable std::mutex mutex_;
    std::string host_;
    int port_;
};

}  // namespace d73

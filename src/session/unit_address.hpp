#pragma once
// A unit's address, port and name: changeable while the program runs. Each connection
// attempt reads the address current at that moment; messages and log lines name the unit
// by its label.

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "common/log.hpp"

namespace d73 {

inline constexpr int DSP_PORT = 9761;  // the unit's TCP port

class UnitAddress {
  public:
    explicit UnitAddress(std::string host, int port = DSP_PORT, std::string name = "Unit 1")
        : host_(std::move(host)), port_(port), name_(std::move(name)) {}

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
    std::string name() const {
        std::lock_guard lock(mutex_);
        return name_;
    }
    void set_name(std::string name) {
        std::lock_guard lock(mutex_);
        name_ = std::move(name);
    }
    // "Unit 2 (127.0.0.2)": how every message and log line names the unit.
    std::string label() const {
        std::lock_guard lock(mutex_);
        return name_ + " (" + host_ + ")";
    }

  private:
    mutable std::mutex mutex_;
    std::string host_;
    int port_;
    std::string name_;
};

// The log tag of a thread that works for this unit: its label as it is when a line is written.
inline log::Tag unit_tag(std::shared_ptr<const UnitAddress> address) {
    return [address = std::move(address)] { return address->label(); };
}

}  // namespace d73

#include "server/unit_registry.hpp"

#include <algorithm>
#include <charconv>

#include "server/app.hpp"
#include "server/backups.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"

namespace d73::server {

std::string address_key(std::string_view address) {
    std::string key;
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t end = part < 3 ? address.find('.', start) : address.size();
        if (end == std::string_view::npos || end == start) return std::string(address);
        unsigned value = 0;
        const auto [stop, ec] =
            std::from_chars(address.data() + start, address.data() + end, value);
        if (ec != std::errc() || stop != address.data() + end || value > 255)
            return std::string(address);
        if (part) key += '.';
        key += std::to_string(value);
        start = end + 1;
    }
    return key;
}

// --- Unit ---------------------------------------------------------------------------------

Unit::Unit(const AppContext& base, std::string host, int port, const Timing& timing)
    : host_(std::move(host)),
      address_(std::make_shared<UnitAddress>(host_, port)),
      dsp_(std::make_shared<DSPConnection>(address_, timing)),
      ctx_(new AppContext{*dsp_, address_, base.resource_dir, base.data_dir, {}}) {
    ctx_->pacing = base.pacing;
    ctx_->plans = base.plans;
    ctx_->events = base.events;
    ctx_->history = base.history;
    dsp_->publish_events(base.events);
    // Every unit has the same safety net as the first: its own backups and read-back.
    dsp_->set_check_after_edits(base.dsp.check_after_edits());
    keep_backups(*dsp_, base.data_dir, base.resource_dir);
}

Unit::~Unit() {
    stop();
    join();
}

void Unit::start() {
    if (started_) return;
    started_ = true;
    keepalive_ = std::jthread([dsp = dsp_](std::stop_token stop) { dsp->heartbeat_loop(stop); });
    receive_ = std::jthread([dsp = dsp_](std::stop_token stop) { dsp->receive_loop(stop); });
}

void Unit::stop() {
    keepalive_.request_stop();
    receive_.request_stop();
    dsp_->disconnect();
}

void Unit::join() {
    if (keepalive_.joinable()) keepalive_.join();
    if (receive_.joinable()) receive_.join();
    dsp_->disconnect();
}

// --- UnitRegistry -------------------------------------------------------------------------

UnitRegistry::UnitRegistry(Timing timing, int port) : timing_(timing), port_(port) {}

UnitRegistry::~UnitRegistry() {
    // Every unit is asked first, so their loops wind down together.
    for (auto& unit : units_) unit->stop();
}

std::shared_ptr<Unit> UnitRegistry::find(std::string_view address) const {
    const std::string key = address_key(address);
    std::lock_guard lock(mutex_);
    for (const auto& unit : units_)
        if (address_key(unit->host()) == key) return unit;
    return nullptr;
}

std::vector<std::shared_ptr<Unit>> UnitRegistry::units() const {
    std::lock_guard lock(mutex_);
    return units_;
}

std::vector<std::string> UnitRegistry::hosts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& unit : units_) out.push_back(unit->host());
    return out;
}

std::shared_ptr<Unit> UnitRegistry::add(const AppContext& base, const std::string& host,
                                        const std::string& first, bool start) {
    const std::string key = address_key(host);
    std::lock_guard lock(mutex_);
    if (key == address_key(first)) return nullptr;
    for (const auto& unit : units_)
        if (address_key(unit->host()) == key) return nullptr;
    auto unit = std::make_shared<Unit>(base, host, port_, timing_);
    if (start) unit->start();
    units_.push_back(unit);
    return unit;
}

std::shared_ptr<Unit> UnitRegistry::remove(std::string_view host) {
    const std::string key = address_key(host);
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(units_.begin(), units_.end(), [&](const auto& unit) {
        return address_key(unit->host()) == key;
    });
    if (it == units_.end()) return nullptr;
    auto unit = *it;
    units_.erase(it);
    return unit;
}

void UnitRegistry::start_all() {
    std::lock_guard lock(mutex_);
    for (auto& unit : units_) unit->start();
}

}  // namespace d73::server

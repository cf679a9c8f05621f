#include "server/unit_registry.hpp"

#include <algorithm>
#include <cctype>

#include "common/ipv4.hpp"
#include "common/log.hpp"
#include "server/app.hpp"
#include "server/backups.hpp"
#include "session/dsp_connection.hpp"
#include "session/unit_address.hpp"

namespace d73::server {

std::string address_key(std::string_view address) {
    return canonical_ipv4(address).value_or(std::string(address));
}

// --- Unit ---------------------------------------------------------------------------------

Unit::Unit(const AppContext& base, std::string host, std::string name, int port,
           const Timing& timing)
    : host_(std::move(host)),
      address_(std::make_shared<UnitAddress>(host_, port, std::move(name))),
      dsp_(std::make_shared<DSPConnection>(address_, timing)),
      ctx_(new AppContext{*dsp_, address_, base.resource_dir, base.data_dir, {}}) {
    ctx_->pacing = base.pacing;
    ctx_->plans = base.plans;
    ctx_->events = base.events;
    ctx_->history = base.history;
    dsp_->publish_events(base.events);
    ctx_->known = base.known;
    // Every unit has the same safety net as the first: its own backups and read-back.
    dsp_->set_check_after_edits(base.dsp.check_after_edits());
    keep_backups(*dsp_, base.data_dir, base.resource_dir);
}

Unit::~Unit() {
    // The order matters: join waits for loops that run until they are asked to end.
    stop();
    join();
}

std::string Unit::name() const {
    return address_->name();
}

std::string Unit::label() const {
    return address_->label();
}

void Unit::start() {
    if (started_) return;
    started_ = true;
    // Each loop's lines name its unit.
    keepalive_ = std::jthread([dsp = dsp_, address = address_](std::stop_token stop) {
        const log::TagScope tag(unit_tag(address));
        dsp->heartbeat_loop(stop);
    });
    receive_ = std::jthread([dsp = dsp_, address = address_](std::stop_token stop) {
        const log::TagScope tag(unit_tag(address));
        dsp->receive_loop(stop);
    });
}

void Unit::stop() {
    keepalive_.request_stop();
    receive_.request_stop();
    dsp_->disconnect();
}

void Unit::join() {
    // A unit that was never started has no joinable threads, so joining it, or joining twice in a
    // row, does not fail.
    if (keepalive_.joinable()) keepalive_.join();
    if (receive_.joinable()) receive_.join();
    // A loop may have connected again after the disconnect in stop; now that both have ended,
    // neither can.
    dsp_->disconnect();
}

// --- UnitRegistry -------------------------------------------------------------------------

UnitRegistry::UnitRegistry(Timing timing, int port) : timing_(timing), port_(port) {}

UnitRegistry::~UnitRegistry() {
    // Every unit is asked first, so their loops wind down together.
    for (auto& unit : units_) unit->stop();
    log::set_tags_shown(false);
}

// A program of one unit keeps its lines as they were; with several, each names its unit.
void UnitRegistry::show_tags_locked() const {
    log::set_tags_shown(!units_.empty());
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
    // The copy lets callers walk the units without the lock while others add or remove.
    return units_;
}

std::vector<std::string> UnitRegistry::hosts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& unit : units_) out.push_back(unit->host());
    return out;
}

std::shared_ptr<Unit> UnitRegistry::add(const AppContext& base, const std::string& host,
                                        std::string name, const UnitAddress& first, bool start) {
    const std::string key = address_key(host);
    std::lock_guard lock(mutex_);
    if (key == address_key(first.host())) return nullptr;
    for (const auto& unit : units_)
        if (address_key(unit->host()) == key) return nullptr;
    if (name.empty() || name_taken_locked(name, first, host))
        for (int n = 1; name.empty() || name_taken_locked(name, first, host); ++n)
            name = "Unit " + std::to_string(n);
    auto unit = std::make_shared<Unit>(base, host, std::move(name), port_, timing_);
    if (start) unit->start();
    units_.push_back(unit);
    show_tags_locked();
    return unit;
}

bool UnitRegistry::name_taken_locked(std::string_view name, const UnitAddress& first,
                                     std::string_view except) const {
    const auto same = [&](const std::string& other) {
        return std::equal(name.begin(), name.end(), other.begin(), other.end(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    };
    const std::string except_key = address_key(except);
    if (address_key(first.host()) != except_key && same(first.name())) return true;
    for (const auto& unit : units_)
        if (address_key(unit->host()) != except_key && same(unit->name())) return true;
    return false;
}

bool UnitRegistry::name_taken(std::string_view name, const UnitAddress& first,
                              std::string_view except) const {
    std::lock_guard lock(mutex_);
    return name_taken_locked(name, first, except);
}

bool UnitRegistry::rename(std::string_view host, const std::string& name, UnitAddress& first) {
    std::lock_guard lock(mutex_);
    if (name_taken_locked(name, first, host)) return false;
    const std::string key = address_key(host);
    if (key == address_key(first.host())) {
        first.set_name(name);
        return true;
    }
    for (const auto& unit : units_)
        if (address_key(unit->host()) == key) {
            unit->address().set_name(name);
            return true;
        }
    return false;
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
    show_tags_locked();
    return unit;
}

void UnitRegistry::start_all() {
    std::lock_guard lock(mutex_);
    for (auto& unit : units_) unit->start();
}

}  // namespace d73::server

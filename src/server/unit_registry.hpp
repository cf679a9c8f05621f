#pragma once
// The units beyond the first: each with a session of its own, its own pair of loops and its
// own view for the routes (an AppContext over its session with its own answer caches). The
// first unit stays the application's own session and context.

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "session/timing.hpp"

namespace d73 {
class DSPConnection;
class UnitAddress;
}  // namespace d73

namespace d73::server {

struct AppContext;

// The form two spellings of one address share ("10.0.1.007" and "10.0.1.7"), for telling
// units apart; text that is no dotted IPv4 address stays as it is.
std::string address_key(std::string_view address);

class Unit {
  public:
    // A stopped unit named `name` at host:port; its context shares the folders and pacing
    // of base.
    Unit(const AppContext& base, std::string host, std::string name, int port,
         const Timing& timing);
    ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    const std::string& host() const { return host_; }
    std::string name() const;
    std::string label() const;  // "Unit 2 (127.0.0.2)"
    DSPConnection& dsp() { return *dsp_; }
    UnitAddress& address() { return *address_; }
    AppContext& context() { return *ctx_; }

    // The keep-alive and receive loops, each on a thread of its own; the keep-alive's first
    // turn connects. Once only; later calls do nothing.
    void start();
    // Asks the loops to end and drops the connection; returns at once.
    void stop();
    // Waits for the loops to end, then drops what a handshake cut short left open.
    void join();

  private:
    std::string host_;
    std::shared_ptr<UnitAddress> address_;
    std::shared_ptr<DSPConnection> dsp_;
    std::unique_ptr<AppContext> ctx_;
    bool started_ = false;    // written by start() under the registry's lock
    std::jthread keepalive_;  // the loops own the session too, so it outlives them
    std::jthread receive_;
};

// The list of further units, in the order they were added. Safe from any thread; a unit
// taken from it stays valid for as long as the caller holds it, also after its removal.
class UnitRegistry {
  public:
    // Units connect to `port` (the unit port) with `timing` (the first unit's).
    UnitRegistry(Timing timing, int port);
    ~UnitRegistry();
    UnitRegistry(const UnitRegistry&) = delete;
    UnitRegistry& operator=(const UnitRegistry&) = delete;

    std::shared_ptr<Unit> find(std::string_view address) const;
    std::vector<std::shared_ptr<Unit>> units() const;
    std::vector<std::string> hosts() const;

    // A new unit at host (canonical form), started when `start`; null when host is the
    // first unit's or already listed. An empty name gives the lowest "Unit N" no unit has;
    // a name another unit has gets the same default.
    std::shared_ptr<Unit> add(const AppContext& base, const std::string& host, std::string name,
                              const UnitAddress& first, bool start);
    // Whether a unit other than the one at `except` (the first unit's address included, via
    // `first`) is named `name`, compared without regard to case.
    bool name_taken(std::string_view name, const UnitAddress& first, std::string_view except) const;
    // Names the unit at host (first or listed) unless another unit has the name; false
    // when it does or host is not a unit.
    bool rename(std::string_view host, const std::string& name, UnitAddress& first);
    // The unit taken off the list, still running; null when host is not listed.
    std::shared_ptr<Unit> remove(std::string_view host);
    // Starts every unit not yet started (the units the settings file listed).
    void start_all();

  private:
    bool name_taken_locked(std::string_view name, const UnitAddress& first,
                           std::string_view except) const;
    void show_tags_locked() const;

    const Timing timing_;
    const int port_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Unit>> units_;  // guarded by mutex_
};

}  // namespace d73::server

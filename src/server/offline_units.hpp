#pragma once
// The open show's units that no session reaches (no address, or a unit not connected),
// edited on their show settings through the ordinary routes: each has a context whose
// session sends nothing and keeps every frame in its image, and what a request changed
// goes back into the show's settings.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "protocol/frame.hpp"

namespace d73 {
class DSPConnection;
class UnitAddress;
}  // namespace d73

namespace d73::server {

struct AppContext;

class OfflineUnit {
  public:
    OfflineUnit(const AppContext& base, std::string id, const std::string& name,
                const std::string& address);
    ~OfflineUnit();
    OfflineUnit(const OfflineUnit&) = delete;
    OfflineUnit& operator=(const OfflineUnit&) = delete;
    AppContext& context() { return *ctx_; }
    const std::string& id() const { return id_; }

    // Loads `settings` (a preset file) unless they are what the image last came from or
    // went to; then the settings the image now holds, when it changed since.
    void load(const Bytes& settings);
    std::optional<Bytes> edited();

  private:
    const std::string id_;
    std::shared_ptr<UnitAddress> address_;
    std::unique_ptr<DSPConnection> dsp_;
    std::unique_ptr<AppContext> ctx_;
    std::mutex mutex_;
    Bytes settings_;  // guarded by mutex_
};

class OfflineUnits {
  public:
    // What a request naming `named` (an address, or a show unit's id) runs on: a unit of the
    // open show that is not connected is edited offline; one that is, at its address; any
    // other name is an address as ever.
    struct Target {
        std::shared_ptr<OfflineUnit> offline;
        std::string address;  // when not offline
    };
    Target resolve(AppContext& base, const std::string& named);
    // What a request on `unit` changed, into the open show.
    void keep(AppContext& base, OfflineUnit& unit) noexcept;

  private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<OfflineUnit>> units_;  // by show unit id
};

}  // namespace d73::server

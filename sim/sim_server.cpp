#include "sim/sim_server.hpp"

#include <stdexcept>

namespace d73::sim {

struct SimServer::Impl {
    Options options;
    Unit unit;
    mutable std::mutex mutex;
};

SimServer::SimServer(Options options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }
SimServer::~SimServer() = default;
void SimServer::start() {}
void SimServer::stop() {}
int SimServer::port() const { return impl_->options.port; }
std::vector<ReceivedFrame> SimServer::frames() const { return {}; }
void SimServer::clear_frames() {}
Bytes SimServer::memory() const { return impl_->unit.memory(); }
void SimServer::set_memory(const Bytes& memory) { impl_->unit.set_memory(memory); }
Aside SimServer::aside() const { return impl_->unit.aside(); }
std::string SimServer::preset_name(int slot) const { return impl_->unit.preset_name(slot); }
void SimServer::set_preset_name(int slot, std::string_view name) { impl_->unit.set_preset_name(slot, name); }
Bytes SimServer::preset_memory(int slot) const { return impl_->unit.preset_memory(slot); }
void SimServer::set_preset_memory(int slot, const Bytes& memory) { impl_->unit.set_preset_memory(slot, memory); }
void SimServer::set_faults(const Faults& faults) { impl_->options.faults = faults; }
Faults SimServer::faults() const { return impl_->options.faults; }
void SimServer::close_connection() {}
bool SimServer::client_connected() const { return false; }
int SimServer::connections_accepted() const { return 0; }

}  // namespace d73::sim

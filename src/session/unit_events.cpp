// The session's events: every control frame sent, with the source of the thread that sent
// it, and what the unit does (connection, silence, values not read, limiter lamps).

#include <array>
#include <string_view>

#include "protocol/command_layout.hpp"
#include "session/dsp_connection.hpp"

namespace d73 {
namespace {

constexpr std::array<std::string_view, 4> GENERATOR_SOURCES = {"analogue inputs", "pink noise",
                                                               "white noise", "sine"};

}  // namespace

void DSPConnection::publish_events(std::shared_ptr<EventBus> bus) {
    std::lock_guard lock(events_mutex_);
    events_ = std::move(bus);
}

void DSPConnection::publish(UnitEvent event) {
    std::shared_ptr<EventBus> bus;
    {
        std::lock_guard lock(events_mutex_);
        bus = events_;
    }
    if (!bus) return;
    event.unit = address_->host();
    bus->publish(std::move(event));
}

void DSPConnection::note_sent(ByteView frame, const StateImage& before) {
    const auto sent = layout::read_sent(frame);
    if (!sent) return;
    {
        std::lock_guard lock(events_mutex_);
        if (!events_) return;
    }
    UnitEvent event;
    event.source = current_source();
    event.frame.assign(frame.begin(), frame.end());
    event.before = std::make_shared<const StateImage>(before);
    if (sent->command.code == cmd::GENERATOR) {
        // Source 0 plays the analogue inputs: the generator is off.
        const std::uint8_t source = sent->data[0];
        event.kind = source == 0 ? EventKind::generator_off : EventKind::generator_on;
        event.detail = source < GENERATOR_SOURCES.size() ? std::string(GENERATOR_SOURCES[source])
                                                         : "source " + std::to_string(source);
    }
    publish(std::move(event));
}

void DSPConnection::note_link(EventKind kind, std::string detail) {
    {
        std::lock_guard lock(events_mutex_);
        // A unit that stays silent or away is retried every turn: one row for the
        // lasting state, not one per try; and a connection that never came is not lost.
        if (kind == EventKind::not_answering && last_link_event_ == kind) return;
        if (kind == EventKind::lost && last_link_event_ != EventKind::connected &&
            last_link_event_ != EventKind::unread)
            return;
        if (kind != EventKind::unread) last_link_event_ = kind;
    }
    UnitEvent event;
    event.kind = kind;
    event.source = {Source::unit, {}};
    event.detail = std::move(detail);
    publish(std::move(event));
}

void DSPConnection::note_meters(const Meters& meters) {
    for (std::size_t j = 0; j < meters.limactive.size(); ++j) {
        const int lit = meters.limactive[j] != 0;
        if (lit == lamps_[j]) continue;
        lamps_[j] = lit;
        UnitEvent event;
        event.kind = lit ? EventKind::limiter_on : EventKind::limiter_off;
        event.source = {Source::unit, {}};
        event.channel = static_cast<int>(j);
        publish(std::move(event));
    }
}

}  // namespace d73

#pragma once
// GET /api/stream: the page's live feed, as server-sent events, so an open page needs no
// periodic request. Each event carries what a poll answers, sent when it changed:
//   state   the text of GET /api/state (the meters included), at each change of the state
//   live    the live version, the X-Live-Version of the state's answer
//   link    the text of GET /api/connection
//   units   the text of GET /api/units
//   verify  the text of GET /api/verify
//   access  the show lock and the number of the last change of remote access (devices,
//           roles, limits, the lock): a page reads what it may do again when it moves
//   beat    after a silence of the timing's feed_beat: the program is there, nothing moved
// The feed waits for the session's changes on the thread that serves it; the session only
// wakes it and never waits for it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <httplib.h>

#include "server/app.hpp"

namespace d73::server {

class Unit;

// One event of the feed; data is one line (compact JSON holds no line break).
std::string feed_event(std::string_view name, std::string_view data);

// What one feed sent last.
struct FeedMemory {
    std::optional<std::uint64_t> state_version, live_version;
    std::optional<std::string> link, units, verify, access;
    std::chrono::steady_clock::time_point sent_at{}, lists_at{};
};

// The events that are due now for the unit of ctx (base: the first unit's context, whose
// routes list the units), in the order of the list above; empty when none is.
std::string due_events(AppContext& ctx, AppContext& base, FeedMemory& memory,
                       std::chrono::steady_clock::time_point now);

// Makes res the feed of ctx's unit. unit (null for the first) is held while the feed runs,
// which ends when the unit leaves the list, stop is requested or a write fails (the page went).
void start_feed(AppContext& ctx, AppContext& base, std::shared_ptr<Unit> unit,
                httplib::Response& res, std::stop_token stop, std::function<bool()> allowed = {});

// How many feeds are open now, in this process: one gone stays counted until its thread
// let go of it.
std::size_t open_feeds();

}  // namespace d73::server

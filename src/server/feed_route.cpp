/*
 * Serves server-sent events from a chunked answer. The library calls the provider again and again;
 * each call after the first waits for a change, checks that the feed may go on and writes what
 * due_events finds. FeedMemory carries what was sent from call to call, so only differences go
 * out.
 */
#include "server/feed_route.hpp"

#include <atomic>
#include <utility>

#include "access/access_state.hpp"
#include "server/live_routes.hpp"
#include "server/safety_routes.hpp"
#include "server/unit_registry.hpp"
#include "server/unit_routes.hpp"
#include "session/dsp_connection.hpp"
#include "session/wait.hpp"

namespace d73::server {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::size_t> g_open_feeds{0};

// Adds the event when text differs from what was sent last.
void if_changed(std::string& out, std::string_view name, std::optional<std::string>& last,
                std::string text) {
    // An empty last differs from every text, so the first call always sends.
    if (last == text) return;
    out += feed_event(name, text);
    last = std::move(text);
}

}  // namespace

std::string feed_event(std::string_view name, std::string_view data) {
    std::string event;
    // 16 is the fixed part: 7 for "event: ", 7 for the line break and "data: ", 2 for the closing
    // breaks.
    event.reserve(name.size() + data.size() + 16);
    event.append("event: ").append(name).append("\ndata: ").append(data).append("\n\n");
    return event;
}

std::string due_events(AppContext& ctx, AppContext& base, FeedMemory& memory,
                       Clock::time_point now) {
    std::string out;
    const Seconds beat = ctx.dsp.timing().feed_beat;
    const auto state_version = ctx.dsp.state_version();
    // The version was read before the text is built: a change in between is sent again next time,
    // not missed.
    if (memory.state_version != state_version) {
        memory.state_version = state_version;
        out += feed_event("state", *state_text(ctx));
    }
    const auto live_version = ctx.dsp.live_version();
    if (memory.live_version != live_version) {
        memory.live_version = live_version;
        out += feed_event("live", std::to_string(live_version));
    }
    if_changed(out, "link", memory.link, json_text(get_connection(ctx, {})));
    // The lists move seldom and nothing signals their change: looked at once a beat.
    if (!memory.units || now - memory.lists_at >= beat) {
        memory.lists_at = now;
        if_changed(out, "units", memory.units, json_text(api_units(base, {})));
        if_changed(out, "verify", memory.verify, json_text(api_verify_listed(ctx, {})));
        if (base.access) {
            ojson access = base.access->lock_json();
            // Part of the compared text, so a new version alone sends the event.
            access["version"] = base.access->version();
            if_changed(out, "access", memory.access, json_text(access));
        }
    }
    if (out.empty() && now - memory.sent_at >= beat) out = feed_event("beat", "{}");
    if (!out.empty()) memory.sent_at = now;
    return out;
}

void start_feed(AppContext& ctx, AppContext& base, std::shared_ptr<Unit> unit,
                httplib::Response& res, std::stop_token stop, std::function<bool()> allowed) {
    // Otherwise the stream could hold back small events until the answer ends. The flag is
    // thread-local, so this must run on the serving thread.
    send_writes_at_once();
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    struct Feed {
        Feed() { ++g_open_feeds; }
        ~Feed() { --g_open_feeds; }
        Feed(const Feed&) = delete;
        Feed& operator=(const Feed&) = delete;
        FeedMemory memory;
        std::uint64_t seen = 0;
        bool first = true;
    };
    // Shared because the provider must be copyable and Feed is not; the feed counts as open until
    // the last copy is gone.
    auto feed = std::make_shared<Feed>();
    res.set_chunked_content_provider(
        "text/event-stream", [&ctx, &base, unit = std::move(unit), feed, stop,
                              allowed = std::move(allowed)](std::size_t, httplib::DataSink& sink) {
            try {
                // The first events go at once: they are the page's first values.
                if (!feed->first) {
                    const Timing& t = ctx.dsp.timing();
                    const auto since = Clock::now() - feed->memory.sent_at;
                    // Paces bursts: with a gap of 100 ms and events sent 30 ms ago, it sleeps 70
                    // ms, and changes meanwhile go out together.
                    if (since < t.feed_gap) sleep_unless_stopped(t.feed_gap - since, stop);
                    feed->seen = ctx.dsp.wait_change(feed->seen, t.feed_check, stop);
                }
                feed->first = false;
                if (stop.stop_requested()) return false;
                // Checked after the wait, so nothing more is sent once the unit or the permission
                // is gone. Another unit under the same host does not count as this one.
                if ((unit && (!base.units || base.units->find(unit->host()) != unit)) ||
                    (allowed && !allowed())) {
                    sink.done();
                    return true;
                }
                const std::string out = due_events(ctx, base, feed->memory, Clock::now());
                // An empty round returns true to be called again. The memory already counts these
                // events as sent, so a failed write has to end the feed.
                return out.empty() || sink.write(out.data(), out.size());
            } catch (const std::exception&) {
                return false;  // the page reads the routes again and opens a new feed
            }
        });
}

std::size_t open_feeds() {
    return g_open_feeds.load();
}

}  // namespace d73::server

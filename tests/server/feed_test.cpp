// The live feed (GET /api/stream): the state, the live version, the connection's word and
// the show lock as they change, a heartbeat while nothing does, for the unit it names; it ends when
// the server stops, the page goes or its unit leaves the list.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/feed_route.hpp"
#include "server/unit_registry.hpp"
#include "server_fixture.hpp"

namespace d73::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto DEADLINE = std::chrono::seconds(10);

struct Event {
    std::string name, data;
};

// A page's side of one feed, read on a thread of its own.
class FeedClient {
  public:
    FeedClient(int port, std::string path)
        : thread_([this, port, path = std::move(path)] { _run(port, path); }) {}
    ~FeedClient() {
        leave();
        thread_.join();
    }

    // The page goes: the connection closes at the next bytes that come.
    void leave() { leaving_ = true; }

    // The first event named `name` from the `from`-th on, with its index; none by the deadline.
    std::optional<std::pair<std::size_t, Event>> wait_event(const std::string& name,
                                                            std::size_t from = 0) {
        std::unique_lock lock(mutex_);
        std::optional<std::pair<std::size_t, Event>> found;
        changed_.wait_until(lock, Clock::now() + DEADLINE, [&] {
            for (std::size_t i = from; i < events_.size(); ++i)
                if (events_[i].name == name) return (found = {i, events_[i]}).has_value();
            return ended_;
        });
        return found;
    }
    // Whether the answer ended by the deadline, and its status (0: no answer).
    bool wait_end() {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, Clock::now() + DEADLINE, [&] { return ended_; });
    }
    int status() {
        std::lock_guard lock(mutex_);
        return status_;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return events_.size();
    }
    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    void _run(int port, const std::string& path) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        auto res = client.Get(path.c_str(), [&](const char* data, std::size_t size) {
            std::lock_guard lock(mutex_);
            buffer_.append(data, size);
            for (auto end = buffer_.find("\n\n"); end != std::string::npos;
                 end = buffer_.find("\n\n")) {
                Event e;
                std::size_t at = 0;
                while (at < end) {
                    const auto eol = buffer_.find('\n', at);
                    const std::string line = buffer_.substr(at, std::min(eol, end) - at);
                    if (line.rfind("event: ", 0) == 0) e.name = line.substr(7);
                    if (line.rfind("data: ", 0) == 0) e.data = line.substr(6);
                    at = std::min(eol, end) + 1;
                }
                events_.push_back(std::move(e));
                buffer_.erase(0, end + 2);
            }
            changed_.notify_all();
            return !leaving_.load();
        });
        std::lock_guard lock(mutex_);
        if (res) {
            status_ = res->status;
            content_type_ = res->get_header_value("Content-Type");
        }
        ended_ = true;
        changed_.notify_all();
    }

    std::atomic<bool> leaving_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string buffer_;
    std::vector<Event> events_;
    bool ended_ = false;
    int status_ = 0;
    std::string content_type_;
    std::thread thread_;  // last: it uses everything above
};

ojson data_of(const std::optional<std::pair<std::size_t, Event>>& e) {
    return e ? ojson::parse(e->second.data, nullptr, false) : ojson();
}

TEST(LiveFeed, SendsWhatThePollsAnswerAtOnceThenEachChangeAndBeatsWhileNothingMoves) {
    Stack stack(true);  // connected, no loops: nothing moves unless a route changes it
    FeedClient feed(stack.port(), "/api/stream");
    const auto state = feed.wait_event("state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->first, 0u) << "the state comes first";
    EXPECT_EQ(data_of(state), stack.get_ok("/api/state"));
    const auto live = feed.wait_event("live");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->second.data, std::to_string(stack.dsp().live_version()));
    EXPECT_EQ(data_of(feed.wait_event("link")), stack.get_ok("/api/connection"));
    EXPECT_EQ(data_of(feed.wait_event("units"))["units"][0]["address"], "127.0.0.1");
    EXPECT_EQ(data_of(feed.wait_event("verify")), stack.get_ok("/api/verify"));

    // nothing changes: beats only, none of the values again
    const auto beat = feed.wait_event("beat");
    ASSERT_TRUE(beat);
    const auto again = feed.wait_event("beat", beat->first + 1);
    ASSERT_TRUE(again);
    const auto events = feed.events();
    for (std::size_t i = beat->first; i <= again->first; ++i) EXPECT_EQ(events[i].name, "beat");

    // a change: the state and the live version follow
    const std::size_t before = feed.count();
    EXPECT_EQ(stack.post_ok("/api/gain", json{{"channel", 2}, {"db", -7.5}})["ok"], true);
    const auto changed = feed.wait_event("state", before);
    ASSERT_TRUE(changed);
    EXPECT_EQ(data_of(changed)["inputs"][2]["gain"], -7.5);
    const auto moved = feed.wait_event("live", before);
    ASSERT_TRUE(moved);
    EXPECT_GT(std::stoull(moved->second.data), std::stoull(live->second.data));
}

// The show lock and every change of remote access reach open pages without a poll.
TEST(LiveFeed, CarriesTheShowLockAndEachChangeOfAccess) {
    Stack stack(true);
    FeedClient feed(stack.port(), "/api/stream");
    const auto first = feed.wait_event("access");
    ASSERT_TRUE(first);
    EXPECT_EQ(data_of(first)["locked"], false);
    EXPECT_TRUE(stack.post_ok("/api/access/pin", {{"pin", "2468"}})["ok"]);
    EXPECT_TRUE(stack.post_ok("/api/access/lock", json::object())["ok"]);
    std::optional<std::pair<std::size_t, Event>> locked;
    for (auto at = first->first + 1; (locked = feed.wait_event("access", at));
         at = locked->first + 1)
        if (data_of(locked)["locked"] == true) break;
    ASSERT_TRUE(locked);
    EXPECT_EQ(data_of(locked)["has_pin"], true);
    EXPECT_GT(data_of(locked)["version"].get<long long>(),
              data_of(first)["version"].get<long long>());
    EXPECT_EQ(locked->second.data.find("2468"), std::string::npos);
}

TEST(LiveFeed, EndsWhenTheServerStopsAndWhenThePageGoes) {
    Stack stack(true);
    // a server of its own over the stack's context, to stop it with feeds open
    auto server = server::make_app(stack.ctx());
    const int port = server->bind_loopback(0);
    std::thread serving([&] { server->serve(); });
    ASSERT_TRUE(eventually([&] { return server->serving(); }));

    {
        FeedClient gone(port, "/api/stream");
        ASSERT_TRUE(gone.wait_event("state"));
        gone.leave();
        ASSERT_TRUE(gone.wait_end());
    }
    // the feed of the page that went ends at its next write
    ASSERT_TRUE(eventually([] { return server::open_feeds() == 0; }));

    FeedClient open(port, "/api/stream");
    ASSERT_TRUE(open.wait_event("state"));
    EXPECT_EQ(server::open_feeds(), 1u);
    const auto t0 = Clock::now();
    server->stop_serving();
    serving.join();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3)) << "the open feed held the stop";
    EXPECT_TRUE(open.wait_end());
    EXPECT_EQ(server::open_feeds(), 0u);
}

TEST(LiveFeed, NamesItsUnitAndEndsWhenTheUnitIsRemoved) {
    Stack stack(true, 0, Timing::real().scaled(SCALE), [](server::AppContext& ctx) {
        ctx.units = std::make_shared<server::UnitRegistry>(ctx.dsp.timing(), ctx.address->port());
    });
    // no unit answers at 127.0.0.2: its feed says so
    EXPECT_EQ(stack.post_ok("/api/units/add", json{{"address", "127.0.0.2"}})["ok"], true);

    FeedClient unknown(stack.port(), "/api/stream?unit=127.0.0.9");
    ASSERT_TRUE(unknown.wait_end());
    EXPECT_EQ(unknown.status(), 404);

    FeedClient first(stack.port(), "/api/stream?unit=127.0.0.1");
    FeedClient second(stack.port(), "/api/stream?unit=127.0.0.2");
    EXPECT_EQ(data_of(first.wait_event("state"))["ip"], "127.0.0.1");
    const auto other = data_of(second.wait_event("state"));
    EXPECT_EQ(other["ip"], "127.0.0.2");
    EXPECT_EQ(other["connected"], false);
    EXPECT_NE(data_of(second.wait_event("link"))["state"], "connected");
    // the list is the program's, whichever unit the feed names
    EXPECT_EQ(data_of(second.wait_event("units"))["units"].size(), 2u);

    EXPECT_EQ(stack.post_ok("/api/units/remove", json{{"address", "127.0.0.2"}})["ok"], true);
    EXPECT_TRUE(second.wait_end());
    EXPECT_EQ(second.status(), 200);
    const std::size_t seen = first.count();
    EXPECT_TRUE(first.wait_event("beat", seen)) << "the first unit's feed goes on";
}

}  // namespace
}  // namespace d73::test

/*
 * Runs a server against a simulated unit and checks that what reaches the unit is also kept in the
 * history. A request's change is published as an event to the bus, which hands it to the history,
 * which writes it to its file; /api/events and the CSV route read it back. Writing runs behind
 * control, so a test flushes the bus and then the history before it looks. Two tests make the file
 * unwritable in a child process with mounts of its own. The last one uses the history without a
 * server, to check what a restart keeps.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <arpa/inet.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../server/server_fixture.hpp"
#include "history/history.hpp"
#include "osc/message.hpp"
#include "osc/osc_server.hpp"
#include "server/backups.hpp"
#include "session/event_bus.hpp"

namespace d73::test {
namespace {

// A stack whose unit's events go to a history at `file` (in its own folder when none).
class HistoryStack {
  public:
    explicit HistoryStack(std::filesystem::path file = {})
        : stack_(true, 0, Timing::real().scaled(SCALE), [&](server::AppContext& ctx) {
              if (file.empty()) file = ctx.data_dir / history::HISTORY_FILE_NAME;
              ctx.events = std::make_shared<EventBus>();
              ctx.history = std::make_shared<history::History>(file, Seconds(0.05));
              // The sink holds its own shared_ptr, so the history lives at least as long as the
              // bus can still hand it events.
              ctx.events->take([h = ctx.history](const UnitEvent& e) { h->take(e); });
              ctx.dsp.publish_events(ctx.events);
          }) {}

    Stack& stack() { return stack_; }
    // Every event so far written.
    void settle() {
        // The bus goes first: flushing the history while events still wait in the bus would leave
        // those out of the file.
        stack_.ctx().events->flush();
        stack_.ctx().history->flush();
    }
    // The query is the raw text after the path, with its question mark, or empty for no filter.
    // Settling first means that a request answered just before is already among the rows.
    ojson events(const std::string& query) {
        settle();
        return stack_.get_ok("/api/events" + query);
    }
    // A control request as the page sends it.
    httplib::Result post_as(const std::string& path, const json& body, const char* source,
                            const char* tab) {
        httplib::Client client("127.0.0.1", stack_.port());
        // A null source or tab leaves its header out altogether, as a caller that is not the page
        // would.
        httplib::Headers headers;
        if (source) headers.emplace("X-D73-Source", source);
        if (tab) headers.emplace("X-D73-Tab", tab);
        return client.Post(path, headers, body.dump(), "application/json");
    }

  private:
    Stack stack_;
};

// All actions come first and the checks follow by source. Rows are read newest first, so the order
// of the actions decides the indexes below: a step added here may shift them.
TEST(History, EverySourceLeavesItsRows) {
    HistoryStack h;
    auto& s = h.stack();
    ASSERT_TRUE(h.post_as("/api/gain", {{"channel", 0}, {"db", -6}}, "page", "tab-7"));
    ASSERT_TRUE(h.post_as("/api/mute", {{"channel", 4}, {"muted", true}}, "undo", "tab-7"));
    // A tab that is no plain word is not kept; a source the page cannot be is the API.
    ASSERT_TRUE(h.post_as("/api/delay", {{"channel", 1}, {"ms", 2}}, "page", "<b>x</b>"));
    ASSERT_TRUE(h.post_as("/api/delay", {{"channel", 2}, {"ms", 3}}, "push", nullptr));
    // The preset is a copy of the base file, so pushing it sets back the gain, mute and delays
    // changed above. Its file name is what the push rows must carry as their detail.
    std::filesystem::copy_file(s.dir() / "00_base.prs", s.dir() / "show.prs");
    EXPECT_EQ(s.send_planned("/api/prs/push", {{"file", "show.prs"}})["ok"], true);
    // Built by the server's own naming function, so the file placed by hand looks like a backup
    // the server made. The same name is expected later as the detail of the restore rows.
    const std::string backup = server::backup_name("127.0.0.1", std::chrono::system_clock::now());
    std::filesystem::create_directories(s.dir() / server::BACKUP_DIR);
    std::filesystem::copy_file(s.dir() / "00_base.prs", s.dir() / server::BACKUP_DIR / backup);
    ASSERT_TRUE(s.send_planned("/api/prs/push", {{"file", "show.prs"}})["ok"]);
    // Undone by hand, so the restore changes something again.
    s.post_ok("/api/gain", {{"channel", 0}, {"db", -20}});
    const ojson restored = s.send_planned("/api/backups/restore", {{"name", backup}});
    EXPECT_EQ(restored["ok"], true);
    // A scene's recall and the undo of a change, each a plan of its own.
    ASSERT_EQ(s.post_ok("/api/scenes/store", {{"name", "Speech"}})["ok"], true);
    // Moves one value away from the stored scene, so the recall has just this gain to set back and
    // leaves one row. The undo then has to return it to -12.
    s.post_ok("/api/gain", {{"channel", 1}, {"db", -12}});
    // The answer holds a plan, whose id is sent to /api/plans/apply. The id is also needed to ask
    // for the undo, and the undo's row names it.
    const std::string recall = s.post_ok("/api/scenes/recall", {{"name", "Speech"}})["plan"]["id"];
    ASSERT_EQ(s.post_ok("/api/plans/apply", {{"id", recall}})["ok"], true);
    const std::string undo_id = s.post_ok("/api/plans/undo", {{"id", recall}})["plan"]["id"];
    ASSERT_EQ(s.post_ok("/api/plans/apply", {{"id", undo_id}})["ok"], true);

    // An OSC sender, named by its address and port; answered once its change went out.
    osc::OscServer osc(s.ctx(), 0);
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(osc.port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const Bytes gain = osc::encode({"/d73/1/out/3/gain", {-9.0f}});
    ::sendto(udp, gain.data(), gain.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Waits up to 10 seconds for the answer instead of sleeping for a fixed time. As the answer
    // follows the change, the event is on its way to the history once poll returns.
    pollfd answered{udp, POLLIN, 0};
    ASSERT_EQ(::poll(&answered, 1, 10000), 1);
    // The socket was never bound, so the system gave it a port at the first sendto. That port is
    // part of the row's expected detail and has to be read before the socket is closed.
    sockaddr_in self{};
    socklen_t length = sizeof self;
    ::getsockname(udp, reinterpret_cast<sockaddr*>(&self), &length);
    ::close(udp);

    const auto page = h.events("?source=page");
    ASSERT_EQ(page["events"].size(), 2u) << page.dump();
    EXPECT_EQ(page["events"][1]["path"], "in/1/gain");
    EXPECT_EQ(page["events"][1]["detail"], "tab-7");
    EXPECT_EQ(page["events"][1]["to"], -6.0);
    // The delay is the newer of the two page rows; its tab name held markup, so the row is kept
    // with an empty detail.
    EXPECT_EQ(page["events"][0]["detail"], "");
    const auto undo = h.events("?source=undo");
    // The page's undo, and the plan's undo further down (newest first).
    ASSERT_EQ(undo["events"].size(), 2u);
    // Channel 4 of the request is the first output, as the inputs take 0 to 3.
    EXPECT_EQ(undo["events"][1]["path"], "out/1/mute");
    EXPECT_EQ(undo["events"][1]["from"], false);
    EXPECT_EQ(undo["events"][1]["to"], true);
    const auto api = h.events("?source=api");
    // Newest first: the gain moved before the recall, then those before the restore.
    ASSERT_GE(api["events"].size(), 3u);
    EXPECT_EQ(api["events"][0]["path"], "in/2/gain");
    EXPECT_EQ(api["events"][1]["path"], "in/1/gain");
    // This delay was sent with the source "push", which a request header may not claim, so it is
    // listed under api.
    EXPECT_EQ(api["events"][2]["path"], "in/3/delay");
    const auto push = h.events("?source=push");
    ASSERT_FALSE(push["events"].empty());
    EXPECT_EQ(push["events"][0]["detail"], "show.prs");
    const auto restore = h.events("?source=restore");
    ASSERT_FALSE(restore["events"].empty());
    EXPECT_EQ(restore["events"][0]["detail"], backup);
    const auto scene = h.events("?source=scene");
    ASSERT_EQ(scene["events"].size(), 1u) << scene.dump();
    EXPECT_EQ(scene["events"][0]["path"], "in/2/gain");
    EXPECT_EQ(scene["events"][0]["detail"], "Speech");
    // The undo of the recall sets the gain back, named by the plan it undoes.
    const auto undone = h.events("?source=undo&limit=1");
    ASSERT_EQ(undone["events"].size(), 1u);
    EXPECT_EQ(undone["events"][0]["path"], "in/2/gain");
    EXPECT_EQ(undone["events"][0]["to"], -12.0);
    EXPECT_EQ(undone["events"][0]["detail"], "plan " + recall);
    const auto osc_rows = h.events("?source=osc");
    ASSERT_EQ(osc_rows["events"].size(), 1u);
    EXPECT_EQ(osc_rows["events"][0]["path"], "out/3/gain");
    EXPECT_EQ(osc_rows["events"][0]["to"], -9.0);
    EXPECT_EQ(osc_rows["events"][0]["detail"], "127.0.0.1:" + std::to_string(ntohs(self.sin_port)));
    EXPECT_EQ(h.events("")["history"], ojson({{"running", true}, {"error", nullptr}}));
}

TEST(History, PagesFiltersAndTheCsvFile) {
    HistoryStack h;
    auto& s = h.stack();
    for (int k = 1; k <= 5; ++k) s.post_ok("/api/gain", {{"channel", 0}, {"db", -k}});
    // The gains went from -1 to -5, so a page of two holds -5 and -4.
    const auto first = h.events("?limit=2&kind=change");
    ASSERT_EQ(first["events"].size(), 2u);
    EXPECT_EQ(first["events"][0]["to"], -5.0);  // newest first
    ASSERT_TRUE(first["next"].is_number());
    // The next value of one page is handed back as before. With -5 and -4 already shown, the
    // second page must begin at -3, neither repeating nor skipping a row.
    const auto second =
        h.events("?limit=2&kind=change&before=" + std::to_string(first["next"].get<long long>()));
    EXPECT_EQ(second["events"][0]["to"], -3.0);
    // Five rows with a limit of five: the page is full but nothing is left, so next must be null
    // and not lead to an empty page.
    const auto last = h.events("?limit=5&kind=change");
    EXPECT_TRUE(last["next"].is_null());
    // The time of the -4 row. It counts for since and not for until: -4 and -5 make 2, and -1 to
    // -3 make 3. Two ranges that meet at a time therefore share no row and lose none.
    const long long t = first["events"][1]["time_ms"];
    const auto since = h.events("?kind=change&since=" + std::to_string(t));
    EXPECT_EQ(since["events"].size(), 2u);
    const auto until = h.events("?kind=change&until=" + std::to_string(t));
    EXPECT_EQ(until["events"].size(), 3u);
    EXPECT_TRUE(h.events("?unit=127.0.0.9")["events"].empty());
    EXPECT_EQ(h.events("?unit=127.0.0.1&kind=change")["events"].size(), 5u);
    for (const char* bad :
         {"?source=someone", "?kind=nothing", "?limit=0", "?limit=1001", "?since=yesterday"}) {
        // A filter value that is not understood must be refused, not ignored, or the caller would
        // take unfiltered rows for the answer.
        const auto res = s.get(std::string("/api/events") + bad);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << bad << ": " << res->body;
    }

    const auto csv = s.get("/api/events.csv?kind=change");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    std::istringstream lines(csv->body);
    std::string line;
    std::getline(lines, line);
    // Lines end in CR LF and getline takes off only the LF, so the CR stays in the expected texts.
    EXPECT_EQ(line, "time,unit,source,detail,kind,path,what,from,to,units\r");
    std::getline(lines, line);  // oldest first
    EXPECT_NE(line.find(",127.0.0.1,api,,change,in/1/gain,Input 1"), std::string::npos) << line;
    EXPECT_NE(line.find(",0.0,-1.0,dB\r"), std::string::npos) << line;
}

// Runs `body` in a child process with a mount namespace of its own, so it may mount a small
// file system; 77 when the system does not allow it.
int in_own_mounts(const std::function<int()>& body) {
    // The body has to build its stack inside the child, since fork carries over only the calling
    // thread and a server started earlier would have lost its others. The child leaves through
    // _exit, so it neither runs the test program's exit handlers nor writes out buffered output a
    // second time.
    const pid_t child = ::fork();
    if (child == 0) {
        // A new namespace alone is not enough: where the root mount is shared, a mount made here
        // would still spread to the parent. Making the whole tree private stops that.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives 128 plus its number, as in a shell: SIGSEGV, 11, gives 139.
    // That cannot be mistaken for 0 or for the 77 of a skipped test.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In the child: a check whose failure is told on standard error and in the exit status.
#define CHILD_CHECK(condition)                                                \
    do {                                                                      \
        if (!(condition)) {                                                   \
            std::cerr << __FILE__ << ":" << __LINE__ << ": " #condition "\n"; \
            return 1;                                                         \
        }                                                                     \
    } while (0)

// Control goes on when the history cannot: the gain still reaches the unit and is ok.
int control_goes_on(HistoryStack& h, const char* error_has) {
    auto& s = h.stack();
    // Forgets the frames recorded so far, so that the count of 20 below is of these gains alone.
    s.sim().clear_frames();
    for (int k = 1; k <= 20; ++k) {
        auto res = s.post("/api/gain", json{{"channel", 0}, {"db", -k}});
        CHILD_CHECK(res && res->status == 200 && json::parse(res->body)["ok"] == true);
    }
    // Polled, because the simulated unit may record the last frame a little after the request was
    // answered.
    CHILD_CHECK(eventually([&] { return received(s.sim()).size() == 20; }));
    // Must return even though the history has stopped. It also pushes the waiting events towards
    // the file, so a failure that shows only on writing has happened before the status is read.
    h.settle();
    const auto answer = s.get_ok("/api/events");
    CHILD_CHECK(answer["history"]["running"] == false);
    const std::string error = answer["history"]["error"];
    CHILD_CHECK(error.find(error_has) != std::string::npos);
    return 0;
}

TEST(History, AReadOnlyFolderStopsTheHistoryNotControl) {
    // Made in the parent, which also removes it. The child's mount goes away with its namespace,
    // so the parent finds just an ordinary folder here.
    TempDir dir;
    const int status = in_own_mounts([&] {
        const auto folder = dir / "data";
        std::filesystem::create_directories(folder);
        // A read-only mount is used because a process allowed to mount is usually root, which file
        // permissions would not keep from writing.
        CHILD_CHECK(::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0);
        HistoryStack h(folder / history::HISTORY_FILE_NAME);
        // The failure must show right after the start, before any event is taken, and the stack
        // must come up all the same.
        CHILD_CHECK(!h.stack().ctx().history->status().running);
        return control_goes_on(h, "cannot open");
    });
    if (status == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
}

TEST(History, AFullFolderStopsTheHistoryNotControl) {
    TempDir dir;
    const int status = in_own_mounts([&] {
        const auto folder = dir / "data";
        std::filesystem::create_directories(folder);
        // Small enough to fill quickly, yet with room for the history to open its file first.
        CHILD_CHECK(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0);
        HistoryStack h(folder / history::HISTORY_FILE_NAME);
        // Has to start well, otherwise this would only repeat the case of a file that cannot be
        // opened.
        CHILD_CHECK(h.stack().ctx().history->status().running);
        // Whatever room is left goes to another file.
        {
            // Each block is flushed at once, so a full file system puts the stream in a failed
            // state and the next write ends the loop. The file stays in the folder and keeps the
            // space taken.
            std::ofstream fill(folder / "fill", std::ios::binary);
            const std::string block(4096, 'x');
            while (fill.write(block.data(), block.size())) fill.flush();
        }
        return control_goes_on(h, "full");
    });
    if (status == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace d73::test

namespace d73::test {
namespace {

// The caller sets the time, so a row of any age can be made without waiting.
UnitEvent program_event(std::chrono::system_clock::time_point when, const std::string& detail) {
    UnitEvent e;
    e.time = when;
    e.kind = EventKind::program_start;
    e.source = {Source::program, {}};
    e.detail = detail;
    return e;
}

TEST(History, KeepsNinetyDaysOrAMillionRowsAsTheRetentionSays) {
    TempDir dir;
    const auto file = dir / history::HISTORY_FILE_NAME;
    const auto now = std::chrono::system_clock::now();
    // Ninety days and three rows: the small row limit lets five events reach both bounds.
    const history::Retention retention{90, 3};
    {
        // This history is closed at the end of the block, so the second one opens the same file as
        // a restarted program would.
        history::History h(file, Seconds(0.05), retention);
        h.take(program_event(now - std::chrono::hours(24 * 91), "too old"));
        // The runs lie 9, 8, 7 and 6 minutes back, so "run 4" is the newest.
        for (int k = 1; k <= 4; ++k)
            h.take(program_event(now - std::chrono::minutes(10 - k), "run " + std::to_string(k)));
        h.flush();
        // All five are still there, the one 91 days old too: taking and flushing events has not
        // trimmed them.
        EXPECT_EQ(h.query({}).size(), 5u);
    }
    // The next start keeps what the retention allows: the newest rows within the days.
    history::History h(file, Seconds(0.05), retention);
    h.flush();
    std::vector<std::string> kept;
    ASSERT_TRUE(eventually([&] {
        // The condition may run several times, so each try has to start from an empty list;
        // otherwise the rows of earlier tries would add up.
        kept.clear();
        for (const auto& r : h.query({})) kept.push_back(r.what);
        return kept.size() == 3;
    }));
    // The row of 91 days falls to the day limit, and "run 1" to the limit of three rows.
    EXPECT_EQ(kept, (std::vector<std::string>{"run 4", "run 3", "run 2"}));
    EXPECT_TRUE(h.status().running);
}

}  // namespace
}  // namespace d73::test

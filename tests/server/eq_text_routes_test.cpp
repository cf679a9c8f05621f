#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "protocol/command_codes.hpp"
#include "server_fixture.hpp"

namespace d73::test {
namespace {

// Three filters of both dialects: a peak, a shelf without Q, a bypassed high-pass.
constexpr const char* TEXT =
    "Filter Settings file\n"
    "Equaliser: Generic\n"
    "Filter  1: ON  PK       Fc   1000 Hz  Gain  -3.00 dB  Q  1.410\n"
    "Filter  2: None\n"
    "Filter: ON LS Fc 100 Hz Gain 5 dB\n"
    "Filter 4: OFF HP Fc 30 Hz\n";

// set_eq's frame from raw values, written out so the test does not lean on the encoders.
Bytes eq_frame(int channel, int band, int gain, int freq, int q, int type, int bypass) {
    // Gain and frequency take two bytes each, low byte first: 170 becomes 170, 0 and 300 would
    // become 44, 1. The other values go in unsplit, so they must fit one byte.
    return build_packet(
        0x33, {channel, band, gain & 0xFF, gain >> 8, freq & 0xFF, freq >> 8, q, type, bypass});
}

// An import as the page makes it: the preview's plan approved by the apply naming it.
ojson import_eq(Stack& s, int channel, const std::string& text) {
    const ojson preview = s.post_ok("/api/eq_import", {{"channel", channel}, {"text", text}});
    if (!preview.contains("plan")) return preview;
    return s.post_ok(
        "/api/eq_import",
        {{"channel", channel}, {"text", text}, {"apply", true}, {"plan", preview["plan"]["id"]}});
}

// The control commands among the frames: the reads before and after a plan left out.
std::vector<Bytes> commands_of(const std::vector<Bytes>& frames) {
    std::vector<Bytes> out;
    for (const Bytes& f : frames) {
        const auto c = f[cmd::COMMAND_AT];
        if (c != cmd::BLOCK_REQUEST && c != cmd::PRESET_NAME_REQUEST && c != cmd::FIXED_REQUEST &&
            c != cmd::READY && c != cmd::KEEPALIVE)
            out.push_back(f);
    }
    return out;
}

// The stack is built once for the suite, so whatever a test changes in it stays for the next one
// unless SetUp resets it.
class EqTextRoutes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { stack_ = new Stack(true); }
    static void TearDownTestSuite() { delete stack_; }
    void SetUp() override {
        // Drops frames left by the connection and by earlier tests, which would otherwise mix with
        // those a test compares.
        stack_->sim().clear_frames();
        // Set again for each test because ApplySendsTheChannelsBandsPaced leaves the unscaled
        // pauses in the shared context.
        stack_->ctx().pacing = server::RoutePacing::real().scaled(SCALE);
    }

    static Stack* stack_;
};
Stack* EqTextRoutes::stack_ = nullptr;

TEST_F(EqTextRoutes, PreviewAnswersTheBandsAndSendsNothing) {
    const auto answer =
        stack_->post_ok("/api/eq_import", {{"channel", 4}, {"text", TEXT}, {"apply", false}});
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer.items()) keys.push_back(key);
    // With the plan of sending it: the channel's bands from what the unit holds.
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "bands", "notes", "sent", "plan"}));
    EXPECT_EQ(answer["plan"]["source"], "eq import Output 1");
    for (const auto& c : answer["plan"]["units"][0]["changes"])
        EXPECT_EQ(c["path"].get<std::string>().rfind("/outputs/0/eq/", 0), 0u) << c.dump();
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["sent"], 0);
    ASSERT_EQ(answer["bands"].size(), 9u) << "an output has 9 bands";
    EXPECT_EQ(answer["bands"][0], ojson({{"band", 0},
                                         {"gain", -3.0},
                                         {"freq", 1002.4},
                                         {"q", 1.4},
                                         {"type", 0},
                                         {"bypass", false}}));
    EXPECT_EQ(answer["bands"][1], ojson({{"band", 1},
                                         {"gain", 5.0},
                                         {"freq", 100.2},
                                         {"q", 0.7},
                                         {"type", 1},
                                         {"bypass", false}}));
    EXPECT_EQ(answer["bands"][2], ojson({{"band", 2},
                                         {"gain", 0.0},
                                         {"freq", 30.3},
                                         {"q", 0.7},
                                         {"type", 6},
                                         {"bypass", true}}));
    for (std::size_t b = 3; b < 9; ++b)
        EXPECT_EQ(answer["bands"][b], ojson({{"band", b},
                                             {"gain", 0.0},
                                             {"freq", 1002.4},
                                             {"q", 0.7},
                                             {"type", 0},
                                             {"bypass", true}}));
    EXPECT_EQ(answer["notes"],
              ojson({"line 5: LS without Q takes Q 0.7", "line 6: HP without Q takes Q 0.7",
                     "line 3: frequency 1000 Hz \u2192 1002.4 Hz, the unit's nearest",
                     "line 5: frequency 100 Hz \u2192 100.2 Hz, the unit's nearest",
                     "line 6: frequency 30 Hz \u2192 30.3 Hz, the unit's nearest",
                     "bands 4-9: no filter for them, bypassed at 0 dB (Peak, 1002.4 Hz, Q 0.7)"}));

    // Without apply it is a preview too; an input has 8 bands.
    const auto input = stack_->post_ok("/api/eq_import", {{"channel", 0}, {"text", TEXT}});
    EXPECT_EQ(input["ok"], true);
    EXPECT_EQ(input["bands"].size(), 8u);
    EXPECT_TRUE(sent_before_marker(*stack_).empty());
}

// A text that cannot be the channel's EQ answers ok false with the reason; nothing goes out.
TEST_F(EqTextRoutes, RefusedTextSendsNothing) {
    std::string ten;
    // Ten valid filters, one more than the 9 bands of channel 5, so only their count can be the
    // reason for the refusal.
    for (int i = 1; i <= 10; ++i)
        ten += "Filter " + std::to_string(i) + ": ON PK Fc 100 Hz Gain 1 dB Q 1\n";
    const struct {
        std::string text;
        const char* error;
    } rows[] = {
        {"", "no filter text"},
        {"<html><body>not filters</body></html>",
         "no filter lines (such as \"Filter 1: ON PK Fc 1000 Hz Gain -3 dB Q 1.41\")"},
        {"Filter 1: ON NO Fc 100 Hz Q 5",
         "line 1 \"Filter 1: ON NO Fc 100 Hz Q 5\": a notch filter; the unit's EQ has none"},
        {ten, "the text has 10 filters; this channel has 9 bands"},
    };
    // Every row asks for apply on a valid channel, so it is the text alone that stops the sending.
    for (const auto& r : rows) {
        const auto answer =
            stack_->post_ok("/api/eq_import", {{"channel", 5}, {"text", r.text}, {"apply", true}});
        // The whole object is compared: a refusal keeps the keys of a success, with empty lists,
        // and adds the reason.
        EXPECT_EQ(answer, ojson({{"ok", false},
                                 {"error", r.error},
                                 {"bands", ojson::array()},
                                 {"notes", ojson::array()},
                                 {"sent", 0}}))
            << r.text;
    }
    // Requests the route cannot take at all: the usual answers of the request guard and fields.
    const struct {
        json body;
        std::string type;
        int status;
    } bad[] = {
        {{{"channel", 5}, {"text", TEXT}, {"apply", true}}, "text/plain", 415},
        {{{"channel", 12}, {"text", TEXT}, {"apply", true}}, "application/json", 500},
        {{{"channel", 5}, {"text", 3}, {"apply", true}}, "application/json", 500},
        {{{"text", TEXT}, {"apply", true}}, "application/json", 500},
    };
    // The 415 row differs from a good request in its content type alone. The 500 rows have a
    // channel past 11, a number as text, and no channel.
    for (const auto& r : bad) {
        const auto res = stack_->post("/api/eq_import", r.body.dump(), r.type);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, r.status) << r.body.dump();
    }
    // Pages of other sites reach neither route.
    httplib::Client client("127.0.0.1", stack_->port());
    // The requests are otherwise well formed, so the 403 can only come from this header. The
    // export is tried too, as reading the EQ is refused just like changing it.
    const httplib::Headers foreign = {{"Origin", "http://evil.example"}};
    const auto post = client.Post("/api/eq_import", foreign,
                                  json({{"channel", 5}, {"text", TEXT}, {"apply", true}}).dump(),
                                  "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 403);
    const auto get = client.Get("/api/eq_export?channel=5", foreign);
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 403);
    EXPECT_TRUE(sent_before_marker(*stack_).empty());
}

// Apply sends every band of the channel, in band order, paced as EQ-all.
TEST_F(EqTextRoutes, ApplySendsTheChannelsBandsPaced) {
    // The real pauses, so the gaps stand out from the jitter of a busy machine.
    stack_->ctx().pacing = server::RoutePacing::real();
    const auto start = std::chrono::steady_clock::now();
    const auto answer = import_eq(*stack_, 5, TEXT);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["sent"], 9);
    const double pause = stack_->ctx().pacing.eq_all_pause.count();
    EXPECT_GE(took, 10 * pause) << "a pause before the first band and after each";

    const auto frames = commands_of(sent_before_marker(*stack_));
    std::vector<Bytes> want = {eq_frame(5, 0, 90, 170, 14, 0, 0), eq_frame(5, 1, 170, 70, 7, 1, 0),
                               eq_frame(5, 2, 120, 18, 7, 6, 1)};
    for (int b = 3; b < 9; ++b) want.push_back(eq_frame(5, b, 120, 170, 7, 0, 1));
    EXPECT_EQ(frames, want);

    // Paced on the wire, not sent in a burst.
    std::vector<std::chrono::steady_clock::time_point> at;
    for (const auto& f : stack_->sim().frames())
        if (f.bytes.size() > 5 && f.bytes[5] == 0x33) at.push_back(f.at);
    ASSERT_EQ(at.size(), 9u);
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(std::chrono::duration<double>(at[i] - at[i - 1]).count(), pause / 2)
            << "between bands " << i - 1 << " and " << i;
    EXPECT_FALSE(stack_->dsp().rx_paused());
}

// The export of a channel the unit holds reads back as the same bands, for every type.
TEST_F(EqTextRoutes, ExportOfTheLivePresetImportsAsTheSameBands) {
    const char* every_type =
        "Filter: ON PK Fc 63 Hz Gain -7.8 dB Q 2.5\n"
        "Filter: OFF LSC Fc 100 Hz Gain 4 dB Q 0.9\n"
        "Filter: ON HSC Fc 8000 Hz Gain -2 dB Q 1.2\n"
        "Filter: ON LP1 Fc 12000 Hz\n"
        "Filter: ON LPQ Fc 16000 Hz Q 0.6\n"
        "Filter: OFF HP1 Fc 25 Hz\n"
        "Filter: ON HPQ Fc 30 Hz Q 1.1\n"
        "Filter: ON AP1 Fc 300 Hz Gain 1 dB\n"
        "Filter: ON AP Fc 500 Hz Q 3\n";
    const auto applied = import_eq(*stack_, 11, every_type);
    ASSERT_EQ(applied["ok"], true);
    // Round frequencies move to the unit's grid; nothing else is noted.
    for (const auto& note : applied["notes"])
        EXPECT_NE(note.get<std::string>().find("the unit's nearest"), std::string::npos) << note;
    ASSERT_EQ(stack_->post_ok("/api/refresh", json())["ok"], true);

    const auto res = stack_->get("/api/eq_export?channel=11");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(
        res->body.rfind("# D73 EQ of output 8\nFilter 1: ON PK Fc 63.2 Hz Gain -7.8 dB Q 2.5\n", 0),
        0u)
        << res->body;
    const auto back =
        stack_->post_ok("/api/eq_import", {{"channel", 11}, {"text", res->body}, {"apply", false}});
    EXPECT_EQ(back["bands"], applied["bands"]) << res->body;
    EXPECT_EQ(back["notes"], ojson::array());

    // An input's export has its 8 bands; a channel the unit lacks is refused.
    const auto input = stack_->get("/api/eq_export?channel=2");
    ASSERT_TRUE(input);
    EXPECT_EQ(std::count(input->body.begin(), input->body.end(), '\n'), 9) << input->body;
    EXPECT_NE(input->body.find("Filter 8: "), std::string::npos);
    for (const char* query : {"", "?channel=12", "?channel=x"}) {
        const auto r = stack_->get(std::string("/api/eq_export") + query);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << query;
    }
}

TEST(EqTextRoutesDisconnected, NothingToExportAndNothingGoesOut) {
    Stack stack(false, unused_port());
    // No unit to plan from: the preview has no plan, and an apply without one sends nothing.
    const auto answer = stack.post_ok("/api/eq_import", {{"channel", 0}, {"text", TEXT}});
    EXPECT_EQ(answer["ok"], true);
    EXPECT_FALSE(answer.contains("plan"));
    const auto apply =
        stack.post("/api/eq_import", json{{"channel", 0}, {"text", TEXT}, {"apply", true}});
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->status, 400);
    EXPECT_EQ(answer["bands"].size(), 8u);
    EXPECT_EQ(answer["sent"], 0);
    const auto res = stack.get("/api/eq_export?channel=0");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_NE(res->body.find("the unit's EQ has not been read yet"), std::string::npos)
        << res->body;
    EXPECT_TRUE(stack.sim().frames().empty());
}

}  // namespace
}  // namespace d73::test

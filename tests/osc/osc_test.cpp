/*
 * Runs the OSC server end to end over UDP on loopback. A controller's datagram goes to the server,
 * which shares its application context with the HTTP API, and from there to a simulated unit that
 * records the frames it receives. A test therefore checks three things: the answer to the
 * controller, the frames at the unit, and the live state read back through the API. To show that
 * refused messages sent nothing, a test clears the recorded frames, sends the refused messages,
 * then one good message as a marker, and expects the marker's frame alone.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "../server/server_fixture.hpp"
#include "access/verdict.hpp"
#include "osc/message.hpp"
#include "osc/osc_server.hpp"
#include "protocol/command_codes.hpp"
#include "protocol/commands.hpp"
#include "rig/rig.hpp"
#include "server/unit_registry.hpp"
#include "session/event_bus.hpp"

namespace d73::test {
namespace {

using osc::Message;

}  // namespace
}  // namespace d73::test

namespace d73::osc {
// A message in a failure: its address and arguments, as a controller's log shows them.
void PrintTo(const Message& m, std::ostream* os) {
    *os << m.path << " ," << type_tags(m);
    // Arguments are printed in message order after the type tags, so 1 as an integer and 1 as a
    // float can be told apart in a failure.
    for (const auto& v : m.args)
        std::visit(
            [os](const auto& a) {
                // The choice is made at compile time, so Nil needs no stream operator of its own.
                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Nil>)
                    *os << " nil";
                else
                    *os << " " << a;
            },
            v);
}
}  // namespace d73::osc

namespace d73::test {
namespace {

// A show controller on loopback: sends to the OSC port and reads what comes back.
class Controller {
  public:
    // Binds before anything is sent, so the server's answers have a fixed port to come back to.
    // The port in `self` stays 0, which lets the system pick a free one, and tests running side by
    // side do not collide.
    explicit Controller(int port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self);
        // The server's address is kept for the life of the object and used by both send methods.
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<std::uint16_t>(port));
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Controller() { ::close(fd_); }

    // UDP confirms nothing, so a test learns that a message arrived from its answer or from its
    // effect on the unit.
    void send(const Message& m) {
        const Bytes bytes = osc::encode(m);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
    }
    // Skips the encoder, so a test can send bytes that are no OSC message at all.
    void send_raw(const Bytes& bytes) {
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
    }
    // The next message, or none within the limit.
    std::optional<Message> next(int limit_ms = 10000) {
        pollfd p{fd_, POLLIN, 0};
        // Zero is a timeout and a negative result an error. Both come back as "no message", so the
        // caller is not left blocked in recv.
        if (::poll(&p, 1, limit_ms) <= 0) return std::nullopt;
        // Larger than any UDP payload over IPv4, so a datagram is never cut short here.
        std::uint8_t buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        // Bytes that do not decode also give an empty result, which the caller cannot tell from a
        // timeout.
        return osc::decode(ByteView(buffer, static_cast<std::size_t>(n)));
    }
    // The next message on `path`, skipping others (meters, changes).
    std::optional<Message> next_on(const std::string& path) {
        // The count bounds the search when a steady stream of meters keeps `next` from ever timing
        // out. A single silent wait of 10 seconds ends it as well.
        for (int k = 0; k < 200; ++k) {
            auto m = next();
            // An empty `m` is returned as it is: a timeout means that nothing more is coming.
            if (!m || m->path == path) return m;
        }
        return std::nullopt;
    }
    // Takes the very next datagram as the answer, whatever its address. While a subscription is
    // running, a meter or a change could come first, so `send` with `next_on` fits better there.
    Message ask(const Message& m) {
        send(m);
        auto answer = next();
        EXPECT_TRUE(answer) << m.path;
        // The failure is already recorded. The empty message has an empty path, so the caller's
        // comparison with an expected address fails too.
        return answer ? *answer : Message{};
    }

  private:
    int fd_ = -1;
    sockaddr_in to_{};
};

// A stack with its events (and a rig when asked), and OSC on a free port.
class OscStack {
  public:
    // units: a list for further units.
    explicit OscStack(bool connect = true, Timing osc_timing = Timing::real(), bool rig = false,
                      bool units = false)
        : stack_(connect, 0, Timing::real().scaled(SCALE),
                 [rig, units](server::AppContext& ctx) {
                     // The bus must be in the context before the unit's events are published to
                     // it. The rig and the unit list are added only for the tests that ask for
                     // them.
                     ctx.events = std::make_shared<EventBus>();
                     ctx.dsp.publish_events(ctx.events);
                     if (rig) ctx.rig = std::make_shared<rig::Rig>();
                     if (units)
                         ctx.units = std::make_shared<server::UnitRegistry>(ctx.dsp.timing(),
                                                                            ctx.address->port());
                 }),
          osc_(stack_.ctx(), 0, osc_timing),
          controller_(osc_.port()) {}
    Stack& stack() { return stack_; }
    osc::OscServer& osc() { return osc_; }
    Controller& controller() { return controller_; }

  private:
    // The order of these members matters. The server is built from the stack's context and the
    // controller from the server's port, and destruction runs the other way, so the server is gone
    // before the context it uses.
    Stack stack_;
    osc::OscServer osc_;
    Controller controller_;
};

// Accepts a float or an integer, and no boolean: a switch set with `true` has to be answered as a
// number to pass. Anything else records a failure and gives NaN, which equals nothing, so the
// comparison that follows fails as well.
float as_float(const osc::Value& v) {
    if (const auto* f = std::get_if<float>(&v)) return *f;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<float>(*i);
    ADD_FAILURE() << "not a number";
    return std::numeric_limits<float>::quiet_NaN();
}

// One row of the round trip test: what is sent, the command it must cause, and the number read
// back, which can differ from the one sent.
struct Kind {
    const char* path;
    osc::Value value;
    std::uint8_t command;  // of the frame it sends
    float held;            // what the unit then holds, as the answer says
};

// Each row is set and then asked for. Setting must cause exactly one frame, and asking must cause
// none.
TEST(Osc, EveryKindOfParameterRoundTripsThroughTheUnit) {
    OscStack s;
    auto& c = s.controller();
    const Kind kinds[] = {
        {"/d73/1/in/1/gain", -6.0f, cmd::GAIN, -6.0f},
        {"/d73/1/out/2/mute", std::int64_t{1}, cmd::MUTE, 1},
        {"/d73/1/in/3/polarity", true, cmd::PHASE, 1},
        {"/d73/1/out/8/delay", 2.5f, cmd::DELAY, 2.5f},
        {"/d73/1/in/1/eq/2/gain", 3.0f, cmd::EQ, 3.0f},
        {"/d73/1/in/1/eq/2/q", 2.0f, cmd::EQ, 2.0f},
        {"/d73/1/out/1/eq/9/bypass", std::int64_t{1}, cmd::EQ, 1},
        {"/d73/1/in/2/gate/threshold", -50.0f, cmd::GATE, -50.0f},
        {"/d73/1/in/2/gate/attack", 20.0f, cmd::GATE, 20.0f},
        {"/d73/1/in/2/comp/ratio", std::int64_t{3}, cmd::COMPRESSOR, 3},
        {"/d73/1/in/2/comp/type", std::int64_t{1}, cmd::COMPRESSOR, 1},
        {"/d73/1/in/4/eq/8/type", std::int64_t{2}, cmd::EQ, 2},
        // A frequency is answered as the unit's nearest step holds it.
        {"/d73/1/out/6/eq/1/freq", 1000.0f, cmd::EQ, 1002.4f},
        {"/d73/1/out/7/lpf/freq", 8000.0f, cmd::LPF, 7962.1f},
        {"/d73/1/out/4/limiter/release", 100.0f, cmd::LIMITER, 100.0f},
        {"/d73/1/out/3/hpf/on", true, cmd::HPF, 1},
        {"/d73/1/out/3/hpf/type", std::int64_t{4}, cmd::HPF, 4},
        {"/d73/1/out/4/limiter/threshold", -10.0f, cmd::LIMITER, -10.0f},
        {"/d73/1/out/5/mix/2", -12.0f, cmd::MATRIX_LEVEL, -12.0f},
        {"/d73/1/out/5/route/3", true, cmd::MATRIX, 1},
        // The address of the unit works as its number does.
        {"/d73/127.0.0.1/in/4/gain", -1.5f, cmd::GAIN, -1.5f},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.path);
        // Cleared for each row, so the frame counts below belong to this row alone.
        s.stack().sim().clear_frames();
        const Message answer = c.ask({k.path, {k.value}});
        // If the answer is an error, its second argument is the reason, and it is printed with the
        // failure.
        ASSERT_EQ(answer.path, k.path)
            << (answer.args.size() > 1 ? std::get<std::string>(answer.args[1]) : "");
        ASSERT_EQ(answer.args.size(), 1u);
        EXPECT_FLOAT_EQ(as_float(answer.args[0]), k.held);
        const auto frames = received(s.stack().sim());
        ASSERT_EQ(frames.size(), 1u);
        // The command code is at index 5 of a frame.
        EXPECT_EQ(frames[0][5], k.command);
        // Asking answers what the unit holds, and sends nothing.
        const Message asked = c.ask({k.path, {}});
        ASSERT_EQ(asked.args.size(), 1u);
        EXPECT_FLOAT_EQ(as_float(asked.args[0]), k.held);
        // Still the one frame from the setting above.
        EXPECT_EQ(received(s.stack().sim()).size(), 1u);
    }
    // Text where the API takes text.
    EXPECT_EQ(c.ask({"/d73/1/in/2/name", {std::string("Vox")}}),
              Message({"/d73/1/in/2/name", {std::string("Vox")}}));
    // The last row's frame is still in the record, so the newest one is looked at.
    EXPECT_EQ(received(s.stack().sim()).back()[5], cmd::NAME);
    // The other members of a command stay as they were.
    const auto live = s.stack().get_ok("/api/livestate");
    // Gain and Q of this band were set by two separate messages. A command for a band carries all
    // its members, so the second message would have undone the first had it not taken the gain
    // from the live state.
    EXPECT_EQ(live["inputs"][0]["eq"][1]["g"], 3.0);
    EXPECT_EQ(live["inputs"][0]["eq"][1]["q"], 2.0);
    // The row for output 5 switched on input 3 alone. Input 1 was on before and has to survive,
    // because the four routes travel together as one mask.
    EXPECT_EQ(live["outputs"][4]["matrix"], ojson::parse("[1, 0, 1, 0]"));

    s.stack().sim().clear_frames();
    const Message recalled = c.ask({"/d73/1/recall", {std::int64_t{2}}});
    EXPECT_EQ(recalled.path, "/d73/1/recall");
    EXPECT_EQ(received(s.stack().sim())[0][5], cmd::RECALL);
}

// Each message here has to be refused before a frame is built. They cover wrong types, values that
// are not finite, too many values, indexes out of range, unknown units and unknown addresses.
TEST(Osc, BadMessagesAreAnsweredWithAnErrorAndSendNothing) {
    OscStack s;
    auto& c = s.controller();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Message bad[] = {
        {"/d73/1/in/1/gain", {std::string("loud")}},  // the API's check: no number
        {"/d73/1/in/1/gain", {nan}},
        {"/d73/1/in/1/gain", {inf}},
        {"/d73/1/in/1/gain", {-6.0f, -3.0f}},
        {"/d73/1/in/1/gain", {osc::Nil{}}},
        {"/d73/1/in/1/mute", {std::string("yes")}},  // a switch takes no text
        {"/d73/1/recall", {std::int64_t{300}}},
        {"/d73/1/in/5/gain", {-6.0f}},
        {"/d73/1/out/9/gain", {-6.0f}},
        {"/d73/1/in/1/eq/9/gain", {-6.0f}},
        {"/d73/1/out/1/gate/attack", {1.0f}},
        {"/d73/1/in/1/volume", {1.0f}},
        {"/d73/7/in/1/gain", {-6.0f}},
        {"/d73/10.0.0.9/in/1/gain", {-6.0f}},
        {"/d73", {-6.0f}},
        {"/other/1/in/1/gain", {-6.0f}},
        {"/d73/subscribe", {100.0f}},
        {"/d73/subscribe", {std::string("fast")}},
    };
    // Cleared once before the loop and not inside it, so a frame from any refused message would
    // still be there at the final count.
    s.stack().sim().clear_frames();
    for (const auto& m : bad) {
        SCOPED_TRACE(m.path + " " + osc::type_tags(m));
        const Message answer = c.ask(m);
        EXPECT_EQ(answer.path, "/d73/error");
        // An error carries two arguments: the address that was refused, so the controller can
        // match it to its message, and a text with the reason.
        ASSERT_EQ(answer.args.size(), 2u);
        EXPECT_EQ(std::get<std::string>(answer.args[0]), m.path);
        EXPECT_FALSE(std::get<std::string>(answer.args[1]).empty());
    }
    // Seven bytes that cannot be decoded. They still get an error, so a broken sender hears about
    // it.
    c.send_raw({'n', 'o', 't', ' ', 'o', 's', 'c'});
    EXPECT_EQ(c.next()->path, "/d73/error");
    // The marker: a good message after them is the only frame the unit got.
    EXPECT_EQ(c.ask({"/d73/1/in/2/gain", {-2.0f}}).path, "/d73/1/in/2/gain");
    // The answer may reach the controller before the simulator has recorded the frame, so the test
    // waits for the record to fill.
    ASSERT_TRUE(eventually([&] { return !received(s.stack().sim()).empty(); }));
    const auto got = received(s.stack().sim());
    ASSERT_EQ(got.size(), 1u);
    // Channels count from 0 with the inputs first: input 2 is channel 1, and output 1 is channel
    // 4.
    EXPECT_EQ(got[0], frames::set_gain(1, -2.0));
    // The two refused subscribe messages must not have left a subscriber behind.
    EXPECT_EQ(s.osc().subscribers(), 0u);
}

// The PIN is set and the lock closed through the HTTP API, then tested through OSC: both ways in
// obey the same lock.
TEST(Osc, TheShowLockHoldsForOscAsForThePage) {
    OscStack s(true, Timing::real(), true);
    auto& c = s.controller();
    ASSERT_TRUE(s.stack().post_ok("/api/access/pin", {{"pin", "4711"}})["ok"]);
    ASSERT_TRUE(s.stack().post_ok("/api/access/lock", json::object())["ok"]);
    s.stack().sim().clear_frames();
    // No show is open, so the group message would be refused in any case. Expecting the lock's
    // text shows that the lock is checked first.
    for (const Message& m :
         {Message{"/d73/1/in/1/gain", {-6.0f}}, Message{"/d73/1/recall", {std::int64_t{2}}},
          Message{"/d73/1/scene/recall", {std::string("Speech")}},
          Message{"/d73/rig/mute_all", {true}}, Message{"/d73/group/1/trim", {-3.0f}}}) {
        EXPECT_EQ(c.ask(m), Message({"/d73/error", {m.path, std::string(access::LOCKED_ERROR)}}));
    }
    // Asking is a viewer's, and goes on.
    EXPECT_EQ(c.ask({"/d73/1/in/1/gain", {}}).path, "/d73/1/in/1/gain");
    // Unlocking needs the PIN again. After it the same kind of message goes through and serves as
    // the marker.
    ASSERT_TRUE(s.stack().post_ok("/api/access/unlock", {{"pin", "4711"}})["ok"]);
    EXPECT_EQ(c.ask({"/d73/1/in/2/gain", {-2.0f}}).path, "/d73/1/in/2/gain");
    // The unit may read the frame after the answer; anything the lock let through came before it.
    ASSERT_TRUE(eventually([&] { return !received(s.stack().sim()).empty(); }));
    const auto got = received(s.stack().sim());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], frames::set_gain(1, -2.0));
}

// The stack starts unconnected, because the fault has to be in place before the unit's preset is
// read.
TEST(Osc, AValueNotReadIsAnsweredAsNotRead) {
    OscStack s(false);
    sim::Faults faults;
    // One bit for each block: bit 2 makes the simulator leave block 2 unanswered, and the rest of
    // the preset is read as usual.
    faults.unanswered_blocks = 1u << 2;  // input 1's gain and mute
    s.stack().sim().set_faults(faults);
    ASSERT_TRUE(s.stack().dsp().connect());
    auto& c = s.controller();
    const Message answer = c.ask({"/d73/1/in/1/gain", {}});
    EXPECT_EQ(answer.path, "/d73/error");
    ASSERT_EQ(answer.args.size(), 2u);
    // The answer is an error and not a 0 or some default, which a controller would take for the
    // real level.
    EXPECT_EQ(std::get<std::string>(answer.args[1]), "not read from the unit");
    // What was read answers with its value.
    EXPECT_EQ(c.ask({"/d73/1/out/8/gain", {}}).path, "/d73/1/out/8/gain");
}

TEST(Osc, ASubscriptionGetsEveryChangeAndTheMetersUntilItRunsOut) {
    Timing short_lived = Timing::real();
    // One second, so the test can watch a subscription run out without a long wait.
    short_lived.osc_subscription = Seconds(1.0);
    OscStack s(true, short_lived);
    auto& c = s.controller();
    const Message subscribed = c.ask({"/d73/subscribe", {20.0f}});
    // The answer carries 1.0, the lifetime set above in seconds, and not the 20 that was sent.
    EXPECT_EQ(subscribed, Message({"/d73/subscribed", {1.0f}}));
    // A change from another source reaches the subscriber.
    s.stack().post_ok("/api/gain", {{"channel", 5}, {"db", -4}});
    const auto change = c.next_on("/d73/1/out/2/gain");
    ASSERT_TRUE(change);
    EXPECT_FLOAT_EQ(as_float(change->args[0]), -4.0f);
    const auto meters = c.next_on("/d73/1/meters");
    ASSERT_TRUE(meters);
    // As many values as the unit has channels: 4 inputs and 8 outputs.
    EXPECT_EQ(meters->args.size(), 12u);

    // Run out: no change reaches it, and the answer to a marker is all that comes.
    ASSERT_TRUE(eventually([&] { return s.osc().subscribers() == 0; }));
    // Reads away what was queued before the subscription ended, until 300 ms pass in silence.
    // Without this, `ask` below could take an old meter for its answer.
    while (c.next(300)) {
    }
    s.stack().post_ok("/api/gain", {{"channel", 5}, {"db", -8}});
    s.stack().ctx().events->flush();
    const Message marker = c.ask({"/d73/1/out/2/gain", {}});
    EXPECT_EQ(marker.path, "/d73/1/out/2/gain");
    EXPECT_FLOAT_EQ(as_float(marker.args[0]), -8.0f);

    // Renewed in time, it lasts.
    c.ask({"/d73/subscribe", {}});
    // Three pauses of 500 ms add up to 1.5 seconds, more than the lifetime of 1 second. A
    // subscriber still listed afterwards must have been renewed on the way.
    for (int k = 0; k < 3; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        c.send({"/d73/subscribe", {}});
    }
    // One controller that subscribes four times is still one subscriber: a renewal extends the
    // entry and adds none.
    EXPECT_EQ(s.osc().subscribers(), 1u);
    c.send({"/d73/unsubscribe", {}});
    // The answers to the renewals, and perhaps meters, are still queued ahead of this one, hence
    // `next_on`.
    EXPECT_TRUE(c.next_on("/d73/unsubscribed"));
    EXPECT_EQ(s.osc().subscribers(), 0u);
}

// Builds an expected answer made of counts. They are 64-bit integers because equal messages need
// equal argument types: a float 7 would not match.
Message counts(const std::string& path, std::vector<std::int64_t> numbers) {
    Message m{path, {}};
    for (auto n : numbers) m.args.emplace_back(n);
    return m;
}

// Reads the live state over HTTP, so it checks the effect and not the OSC answer. `output` counts
// from 0, so 0 is `out/1`. A value that is null is not equal to true and counts as not muted.
bool out_muted(Stack& s, int output) {
    return s.get_ok("/api/livestate")["outputs"][output]["muted"] == true;
}

// Output 1 is muted beforehand, so the test can tell what the mute all did from what was there
// before it.
TEST(Osc, MuteAllAnswersItsCountsAndItsUndoLeavesWhatWasMutedBefore) {
    OscStack s(true, Timing::real(), true);
    auto& c = s.controller();
    ASSERT_EQ(c.ask({"/d73/1/out/1/mute", {true}}).path, "/d73/1/out/1/mute");
    s.stack().sim().clear_frames();

    // muted, already, failed
    EXPECT_EQ(c.ask({"/d73/rig/mute_all", {std::int64_t{1}}}),
              counts("/d73/rig/mute_all", {7, 1, 0}));
    const auto frames = received(s.stack().sim());
    // Eight outputs, one already muted: 7 frames. The unit is not told again what it already
    // holds.
    ASSERT_EQ(frames.size(), 7u);
    for (const auto& f : frames) EXPECT_EQ(f[5], cmd::MUTE);
    for (int out = 0; out < 8; ++out) EXPECT_TRUE(out_muted(s.stack(), out)) << out;

    // Lifts the 7 mutes that the mute all made and leaves output 1 alone.
    EXPECT_EQ(c.ask({"/d73/rig/unmute_last", {}}), counts("/d73/rig/unmute_last", {7, 0, 0}));
    EXPECT_TRUE(out_muted(s.stack(), 0)) << "muted before the mute all";
    EXPECT_FALSE(out_muted(s.stack(), 7));
    // The undo is used up by the first call, so a second finds nothing to lift and answers zeros,
    // not an error.
    EXPECT_EQ(c.ask({"/d73/rig/unmute_last", {true}}), counts("/d73/rig/unmute_last", {0, 0, 0}))
        << "undone once";
    // unmuted, already, failed
    EXPECT_EQ(c.ask({"/d73/rig/mute_all", {false}}), counts("/d73/rig/mute_all", {1, 7, 0}));
    EXPECT_FALSE(out_muted(s.stack(), 0));
}

// Groups live in a show, so one is created and the unit added to it before the groups. A group's
// number is its place in the order of adding: Subs is 1 and Fills is 2.
TEST(Osc, AGroupIsTrimmedMutedAndInvertedByItsNameOrItsNumber) {
    OscStack s(true, Timing::real(), true);
    auto& c = s.controller();
    auto& api = s.stack();
    api.post_ok("/api/shows/new", {{"name", "Gig"}});
    api.post_ok("/api/show/units/add",
                {{"name", "Mains"}, {"address", "127.0.0.1"}, {"from", "unit"}});
    // Channels 10 and 11 are outputs 7 and 8, at indexes 6 and 7 of the live state. Channel 4,
    // used for Fills, is output 1 at index 0.
    api.post_ok(
        "/api/groups/add",
        {{"name", "Subs"},
         {"members", {{{"unit", "u1"}, {"channel", 10}}, {{"unit", "u1"}, {"channel", 11}}}}});
    api.post_ok("/api/groups/add",
                {{"name", "Fills"}, {"members", {{{"unit", "u1"}, {"channel", 4}}}}});
    const auto gain = [&](int out) {
        return api.get_ok("/api/livestate")["outputs"][out]["gain"].get<double>();
    };
    // A trim is relative, so the starting levels are read first and the results compared with
    // them.
    const double subs = gain(6), fills = gain(0);

    // changed, in_show, clamped, failed
    EXPECT_EQ(c.ask({"/d73/group/Subs/trim", {-3.0f}}),
              counts("/d73/group/Subs/trim", {2, 0, 0, 0}));
    EXPECT_EQ(c.ask({"/d73/group/2/trim", {std::int64_t{-2}}}),
              counts("/d73/group/2/trim", {1, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(gain(6), subs - 3);
    EXPECT_DOUBLE_EQ(gain(7), subs - 3);
    EXPECT_DOUBLE_EQ(gain(0), fills - 2);
    // Compares output 2 with the starting level of output 7, which relies on the outputs starting
    // at the same gain.
    EXPECT_DOUBLE_EQ(gain(1), subs) << "not in a group";

    EXPECT_EQ(c.ask({"/d73/group/1/mute", {std::int64_t{1}}}).path, "/d73/group/1/mute");
    EXPECT_TRUE(out_muted(api, 6));
    EXPECT_TRUE(out_muted(api, 7));
    EXPECT_FALSE(out_muted(api, 0));
    EXPECT_EQ(c.ask({"/d73/group/Fills/polarity", {true}}).path, "/d73/group/Fills/polarity");
    EXPECT_EQ(api.get_ok("/api/livestate")["outputs"][0]["polarity"], true);
}

// A message and the exact text it is refused with. The texts are part of what a controller's user
// sees, so a changed wording fails the test.
struct Refused {
    Message message;
    const char* error;
};

TEST(Osc, BadRigMessagesAreAnsweredWithAnErrorAndSendNothing) {
    OscStack s(true, Timing::real(), true);
    auto& c = s.controller();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Compares the whole answer, so the address, the text and the number of arguments must all be
    // right.
    const auto refuse = [&](const Refused& r) {
        SCOPED_TRACE(r.message.path + " " + osc::type_tags(r.message));
        const Message answer = c.ask(r.message);
        EXPECT_EQ(answer, Message({"/d73/error", {r.message.path, std::string(r.error)}}));
    };
    s.stack().sim().clear_frames();
    // A switch takes true, false, 1 or 0 and nothing near them: 0.5 and 2 are refused and not
    // rounded to "on". The group messages are well formed, so the missing show is what stops them.
    const Refused without_show[] = {
        {{"/d73/group/1/trim", {-3.0f}}, "no show is open"},
        {{"/d73/group/Subs/mute", {true}}, "no show is open"},
        {{"/d73/rig/mute_all", {}}, "1 or 0: mute or unmute all"},
        {{"/d73/rig/mute_all", {std::string("yes")}}, "1 or 0, true or false"},
        {{"/d73/rig/mute_all", {0.5f}}, "1 or 0, true or false"},
        {{"/d73/rig/mute_all", {std::int64_t{2}}}, "1 or 0, true or false"},
        {{"/d73/rig/mute_all", {osc::Nil{}}}, "1 or 0, true or false"},
        {{"/d73/rig/mute_all", {std::int64_t{1}, std::int64_t{1}}}, "one value at most"},
        {{"/d73/rig/unmute_last", {std::int64_t{0}}}, "no value, or 1"},
        {{"/d73/rig/unmute", {}}, "no such address"},
    };
    for (const auto& r : without_show) refuse(r);

    s.stack().post_ok("/api/shows/new", {{"name", "Gig"}});
    s.stack().post_ok("/api/show/units/add",
                      {{"name", "Mains"}, {"address", "127.0.0.1"}, {"from", "unit"}});
    s.stack().post_ok("/api/groups/add",
                      {{"name", "Subs"}, {"members", {{{"unit", "u1"}, {"channel", 10}}}}});
    s.stack().sim().clear_frames();
    // The show holds one group, so 2 is neither a number in the list nor a name, and the refusal
    // treats it as a name. Text for a mute is refused as no switch value, while a missing value
    // gets the text that names the member `muted`.
    const Refused in_show[] = {
        {{"/d73/group/Kicks/trim", {1.0f}}, "no group named 'Kicks'"},
        {{"/d73/group/2/trim", {1.0f}}, "no group named '2'"},
        {{"/d73/group/Subs/trim", {std::string("loud")}}, "'db' must be a number of dB"},
        {{"/d73/group/Subs/trim", {true}}, "'db' must be a number of dB"},
        {{"/d73/group/Subs/trim", {nan}}, "'db' must be a number of dB"},
        {{"/d73/group/Subs/trim", {}}, "'db' must be a number of dB"},
        {{"/d73/group/Subs/mute", {std::string("yes")}}, "1 or 0, true or false"},
        {{"/d73/group/Subs/mute", {}}, "'muted' must be true or false"},
        {{"/d73/group/Subs/polarity", {0.5f}}, "1 or 0, true or false"},
        {{"/d73/group/Subs/volume", {1.0f}}, "no such address"},
    };
    for (const auto& r : in_show) refuse(r);
    // The marker: a good message after them is the only frame the unit got.
    EXPECT_EQ(c.ask({"/d73/1/in/2/gain", {-2.0f}}).path, "/d73/1/in/2/gain");
    const auto got = received(s.stack().sim());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], frames::set_gain(1, -2.0));
}

TEST(Osc, AUnitIsReachedByItsNameAndTextNamingTwoUnitsSendsNothing) {
    OscStack s(true, Timing::real(), false, true);
    auto& api = s.stack();
    auto& c = s.controller();
    sim::Options options;
    options.time_scale = SCALE;
    options.immediate_broadcast = true;
    options.host = "127.0.0.2";
    options.port = api.sim().port();
    // The second simulator differs from the first in its address alone. The unit list was built
    // with a single port, so both have to listen on the same one.
    sim::SimServer second(options);
    ASSERT_EQ(api.post_ok("/api/units/add", json{{"address", "127.0.0.2"}})["ok"], true);
    const auto unit2 = api.ctx().units->find("127.0.0.2");
    // Read, and the handshake's end told.
    ASSERT_TRUE(eventually(
        [&] { return unit2->dsp().live_preset().has_value() && unit2->dsp().connected(); }, 60));
    ASSERT_EQ(api.post_ok("/api/units/name", {{"address", "127.0.0.2"}, {"name", "Main L"}})["ok"],
              true);

    api.sim().clear_frames();
    second.clear_frames();
    EXPECT_EQ(c.ask({"/d73/Main_L/out/1/gain", {-3.0f}}),
              Message({"/d73/Main_L/out/1/gain", {-3.0f}}));
    // An underscore in the address stands for a space in the name: `Main_L` finds "Main L". Letter
    // case makes no difference, as the next message shows. The answer repeats the address as it
    // was written.
    EXPECT_EQ(c.ask({"/d73/unit_1/in/1/gain", {-4.0f}}),
              Message({"/d73/unit_1/in/1/gain", {-4.0f}}));
    EXPECT_EQ(c.ask({"/d73/main_l/out/1/gain", {}}), Message({"/d73/main_l/out/1/gain", {-3.0f}}));
    // One frame, for output 1 as channel 4. The question with `main_l` added none.
    EXPECT_EQ(received(second), std::vector<Bytes>{frames::set_gain(4, -3.0)});
    EXPECT_EQ(received(api.sim()), std::vector<Bytes>{frames::set_gain(0, -4.0)});

    // The first unit named "2": "2" is its name and the second unit's number.
    ASSERT_EQ(api.post_ok("/api/units/name", {{"address", "127.0.0.1"}, {"name", "2"}})["ok"],
              true);
    api.sim().clear_frames();
    second.clear_frames();
    // A name does not win over a number, nor a number over a name. With two candidates the message
    // is refused, and the text lists both with their addresses so the user can choose.
    const Message both = c.ask({"/d73/2/out/1/gain", {-9.0f}});
    ASSERT_EQ(both.path, "/d73/error");
    EXPECT_EQ(std::get<std::string>(both.args[1]),
              "2 names more than one unit: 2 (127.0.0.1) by its name, Main L (127.0.0.2) by its "
              "number; name it by its address");
    // A part of a name finds nothing, even where just one unit's name begins with it.
    EXPECT_EQ(
        c.ask({"/d73/Main/out/1/gain", {-9.0f}}),
        Message({"/d73/error",
                 {std::string("/d73/Main/out/1/gain"), std::string("no unit Main in the list")}}));
    // The marker: the only frame either unit got.
    EXPECT_EQ(c.ask({"/d73/127.0.0.2/in/2/gain", {-2.0f}}).path, "/d73/127.0.0.2/in/2/gain");
    EXPECT_EQ(received(second), std::vector<Bytes>{frames::set_gain(1, -2.0)});
    EXPECT_TRUE(received(api.sim()).empty());
}

// Two scenes are stored with different gains on input 1, so each recall has exactly one value to
// change and the count in the answer can be checked.
TEST(Osc, ASceneIsRecalledByItsNameOrNumberAsAPlanAppliedOnce) {
    OscStack s;
    auto& api = s.stack();
    auto& c = s.controller();
    const auto gain = [&] {
        return api.get_ok("/api/livestate")["inputs"][0]["gain"].get<double>();
    };
    api.post_ok("/api/gain", {{"channel", 0}, {"db", -6}});
    ASSERT_EQ(api.post_ok("/api/scenes/store", {{"name", "Speech"}, {"scope", {"levels"}}})["ok"],
              true);
    api.post_ok("/api/gain", {{"channel", 0}, {"db", -12}});
    ASSERT_EQ(api.post_ok("/api/scenes/store", {{"name", "Band"}, {"scope", {"levels"}}})["ok"],
              true);
    // The names come in the order of storing, and that order gives the scene numbers used below.
    EXPECT_EQ(c.ask({"/d73/1/scenes", {}}),
              Message({"/d73/1/scenes", {std::string("Speech"), std::string("Band")}}));

    // name, changes
    const std::string recall = "/d73/1/scene/recall";
    EXPECT_EQ(c.ask({recall, {std::string("Speech")}}),
              Message({recall, {std::string("Speech"), std::int64_t{1}}}));
    EXPECT_DOUBLE_EQ(gain(), -6);
    const auto plans = api.get_ok("/api/plans")["plans"];
    // The recall left one plan behind. Storing the scenes and setting the gains made none.
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0]["source"], "scene Speech");
    EXPECT_EQ(plans[0]["units"][0]["result"], "applied");
    // Asking: the scene last recalled, and whether it changed since.
    EXPECT_EQ(c.ask({recall, {}}), Message({recall, {std::string("Speech"), std::int64_t{0}}}));
    api.post_ok("/api/gain", {{"channel", 0}, {"db", -7}});
    // The same question now ends in 1: moving the gain from -6 to -7 took the unit away from the
    // recalled scene.
    EXPECT_EQ(c.ask({recall, {}}), Message({recall, {std::string("Speech"), std::int64_t{1}}}));

    // By its number, ramped.
    EXPECT_EQ(c.ask({recall, {std::int64_t{2}, 0.1f}}),
              Message({recall, {std::string("Band"), std::int64_t{1}}}));
    // Read straight after the answer, so the ramp has to be finished by the time the controller is
    // answered.
    EXPECT_DOUBLE_EQ(gain(), -12);

    api.sim().clear_frames();
    const Refused refused[] = {
        {{recall, {std::string("Nothing")}}, "no scene named Nothing"},
        {{recall, {std::int64_t{3}}}, "scenes are 1-2"},
        {{recall, {std::string("Speech"), 100.0f}},
         "'ramp_seconds' must be a number of seconds from 0 to 60"},
        {{recall, {std::string("Speech"), std::string("slow")}}, "the ramp is a number of seconds"},
        {{"/d73/1/scenes", {std::int64_t{1}}}, "the list is only asked for"},
        {{"/d73/1/scene/store", {std::string("Speech")}}, "no such address"},
        {{"/d73/7/scene/recall", {std::string("Speech")}}, "no unit 7 in the list"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message.path + " " + osc::type_tags(r.message));
        EXPECT_EQ(c.ask(r.message),
                  Message({"/d73/error", {r.message.path, std::string(r.error)}}));
    }
    EXPECT_EQ(c.ask({"/d73/1/in/2/gain", {-2.0f}}).path, "/d73/1/in/2/gain");
    EXPECT_EQ(received(api.sim()), std::vector<Bytes>{frames::set_gain(1, -2.0)});
    // One plan for each of the two recalls that went through. The refused ones left none.
    EXPECT_EQ(api.get_ok("/api/plans")["plans"].size(), 2u);
}
}  // namespace
}  // namespace d73::test

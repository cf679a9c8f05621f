/*
 * Checks two things: how a control frame is turned into named parameter changes, and which events
 * a session puts on its bus. The FrameChanges tests work on a plain memory image: changes_of looks
 * at one frame alone, ChangeReader at a run of them, and apply_frame moves the image on in
 * between. The UnitEvents tests run a session against the simulator while a taker collects the
 * events on the bus's thread. They flush the bus before counting, so that events still on their
 * way are included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "protocol/command_codes.hpp"
#include "protocol/commands.hpp"
#include "prs/difference_json.hpp"
#include "session/event_bus.hpp"
#include "session/frame_changes.hpp"
#include "session/frame_effect.hpp"
#include "sim_fixture.hpp"

namespace d73::test {
namespace {

// What one frame changes, from a zeroed image.
struct ChangeCase {
    const char* what;
    Bytes frame;
    const char* path;  // of one of its changes; null: none
    const char* to;    // its value after, as JSON text
};

TEST(FrameChanges, EachKindOfFrameNamesItsParameter) {
    // Frame arguments count from 0 and paths from 1. Channels 0 to 3 are inputs and 4 upwards are
    // outputs, so the mute of channel 6 is out/3. The routing and mix rows count outputs on their
    // own: output 7 and input 2 give out/8/mix/3, and mask 0b0100 is bit 2, hence route/3.
    const ChangeCase cases[] = {
        {"input gain", frames::set_gain(1, -6.0), "in/2/gain", "-6.0"},
        {"output mute", frames::set_mute(6, true), "out/3/mute", "true"},
        {"input polarity", frames::set_phase(0, true), "in/1/polarity", "true"},
        {"output delay", frames::set_delay(4, 2.5), "out/1/delay", "2.5"},
        {"EQ band frequency", frames::set_eq(0, 2, 0.0, 1000.0, 1.0, 0, false), "in/1/eq/3/freq",
         nullptr},
        {"mix level", frames::set_matrix_level(7, 2, -3.0), "out/8/mix/3", "-3.0"},
        {"routing", frames::set_matrix(1, 0b0100), "out/2/route/3", "true"},
        {"gate", frames::set_gate(3, 50.0, 100.0, 50.0, -60.0), "in/4/gate/attack", nullptr},
        {"limiter", frames::set_limiter(5, -10.0, 1.0, 10.0, 15, 0.0), "out/2/limiter/ratio",
         nullptr},
        {"high-pass", frames::set_hpf(4, 80.0, 10), "out/1/hpf/freq", nullptr},
        {"keep-alive", build_packet(cmd::KEEPALIVE), nullptr, nullptr},
        {"recall", frames::recall_preset(3), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto changes = changes_of(StateImage{}, c.frame);
        if (!c.path) {
            EXPECT_TRUE(changes.empty());
            continue;
        }
        // Looked up by path, as one frame may change several parameters and the row names just one
        // of them.
        const auto it = std::find_if(changes.begin(), changes.end(),
                                     [&](const ParamChange& p) { return p.path == c.path; });
        ASSERT_NE(it, changes.end());
        // Without an expected text, the row proves only that the path is among the changes.
        if (c.to) {
            EXPECT_EQ(shown_json(it->to).dump(), c.to);
        }
    }
}

TEST(FrameChanges, AFrameThatSetsWhatIsThereChangesNothing) {
    StateImage image{};
    const Bytes gain = frames::set_gain(0, -6.0);
    ASSERT_EQ(changes_of(image, gain).size(), 1u);
    // changes_of leaves the image as it was. Only this step moves it on, which is why the same
    // frame is a change above and none below.
    ASSERT_TRUE(apply_frame(image, gain));
    EXPECT_TRUE(changes_of(image, gain).empty());
    // The value before is the image's.
    const auto next = changes_of(image, frames::set_gain(0, -3.0));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(shown_json(next[0].from).dump(), "-6.0");
    EXPECT_EQ(next[0].unit, "dB");
}

TEST(FrameChanges, AReaderOfARunGivesWhatEachFrameAloneGives) {
    // One reader for the whole run, so that whatever it keeps from one frame to the next is put to
    // the test.
    ChangeReader reader;
    StateImage image{};
    // Every kind, each channel block and the shared words (mutes, bypass, links); a name
    // that later frames' words carry.
    const Bytes run[] = {frames::set_gain(0, -6.0),
                         frames::set_mute(4, true),
                         frames::set_gain(0, -3.0),
                         frames::set_gain(0, -3.0),
                         frames::set_name(11, "Sub"),
                         frames::set_gain(11, -2.0),
                         frames::set_eq(3, 7, 4.0, 250.0, 2.0, 1, false),
                         frames::set_eq(6, 2, 0.0, 1000.0, 1.0, 0, true),
                         frames::set_gate(2, 50.0, 100.0, 50.0, -60.0),
                         frames::set_compressor(1, 3, 10.0, 100.0, -20.0, 2, 0),
                         frames::set_hpf(6, 80.0, 10),
                         frames::set_lpf(7, 12000.0, 4),
                         frames::set_limiter(8, -10.0, 1.0, 10.0, 15, 0.0),
                         frames::set_matrix(5, 0b0101),
                         frames::set_matrix_level(3, 2, -3.0),
                         frames::set_delay(10, 2.5),
                         frames::set_phase(0, true),
                         frames::set_link(4, 0b110000),
                         frames::set_mute(11, true),
                         frames::set_mute(0, true)};
    for (const auto& frame : run) {
        const auto alone = changes_of(image, frame);
        const auto read = reader.read(image, frame);
        // Stops here on a mismatch, since the loop below indexes both lists by the same k.
        ASSERT_EQ(read.size(), alone.size());
        // Only run[3] may be empty, as it repeats the -3.0 of run[2]. For the other frames, two
        // empty lists would agree and prove nothing.
        EXPECT_TRUE(!read.empty() || &frame == &run[3]) << "frame " << &frame - run;
        for (std::size_t k = 0; k < read.size(); ++k) {
            EXPECT_EQ(read[k].what, alone[k].what);
            EXPECT_EQ(read[k].path, alone[k].path);
            EXPECT_EQ(read[k].from, alone[k].from);
            EXPECT_EQ(read[k].to, alone[k].to);
        }
        // Comes after both reads, which need the image as it was before the frame.
        apply_frame(image, frame);
    }
    // A frame onto an image other than the last one's after is read from that image.
    const auto other = reader.read(StateImage{}, frames::set_gain(0, -3.0));
    // Input 1 stands at -3.0 when the run ends. A reader still going by that image would find no
    // change here.
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].from, changes_of(StateImage{}, frames::set_gain(0, -3.0))[0].from);
    EXPECT_NE(shown_json(other[0].from).dump(), "-6.0");
}

// Events as a taker saw them.
class Taken {
  public:
    // The taker holds a bare pointer to this object, so the object must outlive the bus's last
    // call.
    void watch(EventBus& bus) {
        bus.take([this](const UnitEvent& e) {
            std::lock_guard lock(mutex_);
            events_.push_back(e);
        });
    }
    // Gives copies in order of arrival, so a test can index them without the lock while the bus's
    // thread may still add more.
    std::vector<UnitEvent> of(EventKind kind) {
        std::lock_guard lock(mutex_);
        std::vector<UnitEvent> out;
        for (const auto& e : events_)
            if (e.kind == kind) out.push_back(e);
        return out;
    }

  private:
    std::mutex mutex_;
    std::vector<UnitEvent> events_;
};

// A session whose events a taker sees. In this order, the bus's thread has ended before
// the taker goes.
struct Watched {
    Taken taken;
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    sim::SimServer sim{sim_options()};
    // Needs the simulator's port, so it has to be declared after sim.
    std::unique_ptr<DSPConnection> dsp = make_session(sim.port());
    Watched() {
        // Taker and bus are in place before a test connects, so the connected event is not missed.
        taken.watch(*bus);
        dsp->publish_events(bus);
    }
};

TEST(UnitEvents, EveryControlFrameCarriesTheSourceOfItsThread) {
    Watched w;
    auto& [taken, bus, sim, dsp] = w;
    ASSERT_TRUE(dsp->connect());
    ASSERT_TRUE(dsp->set_gain(0, -6.0));  // no scope: the API
    {
        // The innermost scope counts: the mute is sent as osc, the generator start as push. Both
        // scopes end with the block, so the generator stop after it is the API's again.
        SourceScope scope({Source::osc, "127.0.0.1:50210"});
        ASSERT_TRUE(dsp->set_mute(4, true));
        SourceScope inner({Source::push, "show.prs"});
        ASSERT_TRUE(dsp->set_generator(1, 0));
    }
    ASSERT_TRUE(dsp->set_generator(0, 0));
    bus->flush();

    EXPECT_EQ(taken.of(EventKind::connected).size(), 1u);
    const auto changes = taken.of(EventKind::change);
    // The two are the gain and the mute; generator frames arrive under kinds of their own.
    ASSERT_EQ(changes.size(), 2u);  // the handshake's requests and keep-alives are none
    EXPECT_EQ(changes[0].source.source, Source::api);
    EXPECT_EQ(changes[0].unit, "127.0.0.1");
    // The event carries the frame and the image before it, from which the taker works out the
    // named changes itself.
    EXPECT_EQ(changes_of(*changes[0].before, changes[0].frame)[0].path, "in/1/gain");
    EXPECT_EQ(changes[1].source.source, Source::osc);
    EXPECT_EQ(changes[1].source.detail, "127.0.0.1:50210");
    const auto on = taken.of(EventKind::generator_on);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].source.source, Source::push);
    EXPECT_EQ(on[0].detail, "pink noise");
    const auto off = taken.of(EventKind::generator_off);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].source.source, Source::api);
}

TEST(UnitEvents, ALostConnectionIsOneEventAndASilentUnitOne) {
    Watched w;
    auto& [taken, bus, sim, dsp] = w;
    ASSERT_TRUE(dsp->connect());
    sim.close_connection();
    // A send can still succeed just after the peer has closed, so the gain is repeated until one
    // fails.
    ASSERT_TRUE(eventually([&] { return !dsp->set_gain(0, 0.0); }));
    sim::Faults silent;
    silent.never_answer = true;
    sim.set_faults(silent);
    EXPECT_FALSE(dsp->connect());
    // The second failure belongs to the same silence and must not add another not_answering event.
    EXPECT_FALSE(dsp->connect());
    bus->flush();
    EXPECT_EQ(taken.of(EventKind::lost).size(), 1u);
    EXPECT_EQ(taken.of(EventKind::not_answering).size(), 1u);
}

TEST(UnitEvents, ASlowTakerHoldsUpNoFrame) {
    // Before the bus: its thread may still call the taker as the session goes.
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    sim::SimServer sim(sim_options());
    auto bus = std::make_shared<EventBus>();
    auto dsp = make_session(sim.port());
    bus->take([&](const UnitEvent&) {
        std::unique_lock lock(mutex);
        // Waiting on the flag rather than on the bare notification also covers a release that
        // comes before the wait, and spurious wake-ups.
        cv.wait(lock, [&] { return release; });
    });
    dsp->publish_events(bus);
    ASSERT_TRUE(dsp->connect());  // its own event already holds the taker
    // Drops the frames of the handshake, so that the count below is of the five gains alone.
    sim.clear_frames();
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(dsp->set_gain(0, -1.0 * k));
    // The taker is still held at this point, so the frames arrived without waiting for it.
    EXPECT_TRUE(eventually([&] { return received(sim).size() == 5; }));
    {
        // The taker has to be let go before the flush, which would otherwise wait for a delivery
        // that cannot end.
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    bus->flush();
}

}  // namespace
}  // namespace d73::test

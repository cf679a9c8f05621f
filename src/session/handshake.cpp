/*
 * Runs the opening conversation with a unit: opening requests, preset names, fixed requests, then
 * the state blocks, and at the end the ready command. Each request is sent, given its wait and
 * followed by reading until the unit falls quiet, so replies are matched to requests by order and
 * by the index looked up in them. The mirror is filled only after the last state block has been
 * asked for, and a stop request ends the run by throwing.
 */
#include "session/handshake.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "common/log.hpp"
#include "protocol/channel.hpp"
#include "protocol/command_codes.hpp"
#include "session/preset_name.hpp"
#include "session/requests.hpp"
#include "session/wait.hpp"

namespace d73 {

namespace {

constexpr std::size_t READ_CHUNK = 512;
constexpr std::uint8_t OPENING_REQUESTS[] = {cmd::OPEN_1, cmd::OPEN_2, cmd::OPEN_3, cmd::OPEN_4,
                                             cmd::OPEN_5};
constexpr int PRESET_NAME_COUNT = 19;

void check_stop(const std::stop_token& stop) {
    if (stop.stop_requested()) throw SocketError("stopped");
}

// Reads until the unit stays silent for one read timeout or closes; keeps the bytes when
// asked. Any other read failure ends the handshake. What came is logged like the receive
// loop's reads: when a unit will not connect, this is what shows why.
Bytes read_until_quiet(Stream& stream, bool keep, const std::stop_token& stop,
                       const std::function<void()>& heard) {
    // The stop is checked before each read, so a unit that keeps talking cannot hold up a stop.
    Bytes run;
    for (;;) {
        check_stop(stop);
        auto r = stream.read(READ_CHUNK);
        if (r.status != Stream::ReadStatus::data) return run;
        log::frame("RECV  " + hex(r.bytes));
        if (heard) heard();
        if (keep) run.insert(run.end(), r.bytes.begin(), r.bytes.end());
    }
}

void wait(Seconds d, const std::stop_token& stop) {
    if (!sleep_unless_stopped(d, stop)) throw SocketError("stopped");
}

}  // namespace

// Thrown only when not one state block came; a single answered block is enough to go on.
UnitSilent::UnitSilent()
    : std::runtime_error("the unit accepts the connection but answered none of the " +
                         std::to_string(STATE_BLOCKS) + " state requests") {}

std::vector<int> run_handshake(Link& link, Stream& stream, SessionMirror& mirror,
                               const Timing& timing, const std::stop_token& stop,
                               const HandshakeProgress& progress,
                               const std::function<void()>& heard) {
    bool heard_once = false;
    // Passes on just the first sign of life, whichever step it comes in.
    const std::function<void()> hear = [&] {
        if (heard_once) return;
        heard_once = true;
        if (heard) heard();
    };
    int done = 0;
    // Counts a step as finished whether or not a reply was found. Progress gets the count before
    // the increase, so the first call reports 0.
    auto answered = [&] {
        if (progress) progress(done, HANDSHAKE_REQUESTS);
        ++done;
    };
    // One request, its wait, and what came back (kept when asked).
    auto ask = [&](Seconds pause, bool keep, std::uint8_t code,
                   std::initializer_list<long long> data) {
        log::frame("SENT  " + hex(link.request(stream, code, data)));
        wait(pause, stop);
        return read_until_quiet(stream, keep, stop, hear);
    };
    // Takes in whatever the unit sends unasked, so that it is not read as part of the first reply.
    read_until_quiet(stream, false, stop, hear);
    answered();

    for (std::uint8_t code : OPENING_REQUESTS) {
        ask(timing.request_wait, false, code, {});
        answered();
    }

    std::vector<std::string> names(PRESET_NAME_COUNT);
    for (int i = 0; i < PRESET_NAME_COUNT; ++i) {
        Bytes run = ask(timing.request_wait, true, cmd::PRESET_NAME_REQUEST, {i});
        // A name that was not found stays an empty string, and the handshake goes on.
        if (auto name = find_name_reply(run, static_cast<std::uint8_t>(i))) {
            if (name->size() > PRESET_NAME_LEN) name->resize(PRESET_NAME_LEN);
            names[static_cast<std::size_t>(i)] = decode_preset_name(*name);
        }
        answered();
    }

    for (long long v : OFFSET_REQUESTS) {
        // The offset travels low byte first: 0x1234 goes out as 0x34, 0x12.
        ask(timing.request_wait, false, cmd::FIXED_REQUEST, {0, v & 0xFF, (v >> 8) & 0xFF});
        answered();
    }

    StateImage image{};
    std::vector<int> missing, got;
    for (int i = 0; i < static_cast<int>(STATE_BLOCKS); ++i) {
        Bytes run = ask(timing.request_wait, true, cmd::BLOCK_REQUEST, {i});
        if (auto block = find_block_reply(run, static_cast<std::uint8_t>(i))) {
            std::copy_n(block->begin(), STATE_BLOCK_LEN,
                        image.begin() + STATE_BLOCK_LEN * static_cast<std::size_t>(i));
            got.push_back(i);
        } else {
            // This block's bytes in the image stay zero, and its absence from `got` tells the
            // mirror which blocks were really read.
            missing.push_back(i);
        }
        answered();
    }
    // Zeros the unit never sent are not its settings: keep what was known before.
    if (missing.size() == STATE_BLOCKS) throw UnitSilent();
    mirror.update([&](LiveState& s) { s.preset_names = names; });
    mirror.store_read(image, SessionMirror::NOTHING_SENT, SessionMirror::Read::fresh, got);

    ask(timing.ready_wait, false, cmd::READY, {});
    answered();
    // Empty when every block arrived; otherwise the caller learns which ones are still unknown.
    return missing;
}

}  // namespace d73

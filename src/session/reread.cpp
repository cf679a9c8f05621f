/*
 * Asks the unit for one state block at a time and decides when such a request is due.
 * Rereader::turn takes the mirror's unread blocks and hands one to its callback, then sets the
 * next time to ask. reread_block makes one such request: it lays the answer over a copy of the
 * image and gives that to store_read, which marks the block known.
 */
#include "session/reread.hpp"

#include <algorithm>

#include "common/log.hpp"
#include "protocol/command_codes.hpp"

namespace d73 {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t READ_CHUNK = 512;

}  // namespace

bool reread_block(Link& link, SessionMirror& mirror, const Timing& timing, int block) {
    const StreamPtr sock = link.connected_stream();
    if (!sock) return false;
    // Opened before the request goes out, so a frame sent while the answer is awaited is journaled
    // and store_read can lay it over the older copy in work.
    SessionMirror::ReadWindow window(mirror);
    StateImage work = window.image();
    Link::Pause pause(link);
    const Seconds before = sock->timeout();
    try {
        sock->set_timeout(timing.refresh_read_timeout);
        link.request(*sock, cmd::BLOCK_REQUEST, {block});
        Bytes reply;
        // Bounds the whole attempt, while refresh_read_timeout bounds a single read; a time-out
        // therefore only leads to the next turn of the loop.
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(timing.poll_attempt);
        bool got = false;
        while (!got && Clock::now() < deadline) {
            auto r = sock->read(READ_CHUNK);
            if (r.status == Stream::ReadStatus::closed) break;
            if (r.status != Stream::ReadStatus::data) continue;
            // Pieces are gathered because an answer can be split over several reads or follow
            // other bytes.
            reply.insert(reply.end(), r.bytes.begin(), r.bytes.end());
            if (auto data = find_block_reply(reply, static_cast<std::uint8_t>(block))) {
                std::copy_n(data->begin(), STATE_BLOCK_LEN,
                            work.begin() + STATE_BLOCK_LEN * static_cast<std::size_t>(block));
                got = true;
            }
        }
        sock->set_timeout(before);
        if (!got) return false;
        mirror.store_read(work, window.since(), SessionMirror::Read::more, {block});
        log::info("Read state block " + std::to_string(block) + " that the unit had not sent");
        return true;
    } catch (const std::exception& e) {
        log::warning(std::string("Reading a missing state block failed: ") + e.what());
        return false;
    }
}

Rereader::Rereader(const Timing& timing, const SessionMirror& mirror, Read read)
    : timing_(timing), mirror_(mirror), read_(std::move(read)), wait_(timing.reread_first) {}

void Rereader::turn(Clock::time_point now) {
    const std::uint64_t version = mirror_.live_version();
    if (version != seen_version_) {
        seen_version_ = version;
        quiet_since_ = now;
    }
    // Both must have passed: the quiet time since the image last changed, and the wait set by the
    // last request.
    if (now - quiet_since_ < timing_.reread_quiet || now < next_try_) return;
    const std::vector<int> missing = mirror_.unread();
    if (missing.empty()) {
        wait_ = timing_.reread_first;
        return;
    }
    // With three blocks missing and next_ at 4, index 1 is taken. The modulo keeps the index in
    // range as the list shrinks.
    const int block = missing[next_++ % missing.size()];
    const bool got = read_(block);
    // A unit that keeps a block back is asked less and less often, so its meters and its
    // answers are not held up for a block that may never come.
    wait_ = got ? timing_.reread_first : std::min(wait_ * 2, timing_.reread_longest);
    // Counted from a fresh clock reading, since read_ may have taken a while after `now` was
    // measured.
    next_try_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait_);
    seen_version_ = mirror_.live_version();  // the read itself is no edit
}

}  // namespace d73

/*
 * Reads state blocks from the connected unit into a copy of the mirror's image, then stores the
 * copy with a list of the blocks it holds. Both reads run inside read_unit, which keeps the
 * receive loop off the stream and turns exceptions into false. read_blocks polls the blocks it is
 * given; refresh_image first collects broadcasts, then sends the offset requests, and polls what
 * is still absent. A block that did not come does not stop the others from being stored.
 */
#include "session/refresh.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "common/log.hpp"
#include "protocol/command_codes.hpp"
#include "session/requests.hpp"

namespace d73 {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t READ_CHUNK = 512;
constexpr std::size_t DRAIN_CHUNK = 1024;
constexpr std::size_t HARVEST_MAX = 8192;
constexpr std::size_t HARVEST_KEEP = 512;
constexpr int POLLED_BLOCKS = 31;  // block 31 is never polled by a refresh
constexpr int POLL_ATTEMPTS = 3;

Clock::duration ticks(Seconds s) {
    return std::chrono::duration_cast<Clock::duration>(s);
}

std::string index_list(const std::vector<int>& v) {
    std::string out = "[";
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (k) out += ", ";
        out += std::to_string(v[k]);
    }
    return out + "]";
}

// Drains incoming data until quiet passes without any or maxwait is reached; restores the
// stream's timeout afterwards.
void drain(Stream& sock, Seconds quiet, Seconds maxwait) {
    // The limit is checked between reads, so a drain can overrun maxwait by the length of one
    // read.
    const auto end = Clock::now() + ticks(maxwait);
    const Seconds previous = sock.timeout();
    sock.set_timeout(quiet);
    try {
        while (Clock::now() < end) {
            if (sock.read(DRAIN_CHUNK).status != Stream::ReadStatus::data) break;
        }
    } catch (...) {
        // The timeout is put back on a throw too, since the stream outlives this call.
        sock.set_timeout(previous);
        throw;
    }
    sock.set_timeout(previous);
}

}  // namespace

// Asks for block i up to three times, each with its own deadline. work changes only when the block
// has been found, so a miss leaves the earlier bytes in place. A failing write or read throws
// through to the caller.
bool poll_block(Link& link, Stream& sock, int i, const Timing& timing, StateImage& work) {
    for (int attempt = 0; attempt < POLL_ATTEMPTS; ++attempt) {
        link.request(sock, cmd::BLOCK_REQUEST, {i});
        Bytes reply;
        const auto deadline = Clock::now() + ticks(timing.poll_attempt);
        while (Clock::now() < deadline) {
            auto r = sock.read(READ_CHUNK);
            // One silent read does not end the attempt; reading goes on until the deadline.
            if (r.status == Stream::ReadStatus::timeout) continue;
            if (r.status == Stream::ReadStatus::closed) break;
            reply.insert(reply.end(), r.bytes.begin(), r.bytes.end());
            // The search covers everything received in this attempt, because a reply may be split
            // over several reads or follow other traffic.
            if (auto block = find_block_reply(reply, static_cast<std::uint8_t>(i))) {
                std::copy_n(block->begin(), STATE_BLOCK_LEN,
                            work.begin() + STATE_BLOCK_LEN * static_cast<std::size_t>(i));
                return true;
            }
        }
    }
    return false;
}

namespace {

// The opening both reads share: the connected stream with the receive loop kept away (the
// pause returns once the loop has let go of it) and a copy of the mirror's image to read
// into. `read` gets the stream, the copy and the read window's start; a throw is logged
// after `failed`.
template <class Read>
bool read_unit(Link& link, SessionMirror& mirror, const Timing& timing, const char* failed,
               Read&& read) {
    const StreamPtr sock = link.connected_stream();
    if (!sock) return false;
    // Declared before the pause, so the window is still open when the pause ends. Reading into a
    // copy keeps a half-finished read out of the mirror if something throws.
    SessionMirror::ReadWindow window(mirror);
    StateImage work = window.image();
    Link::Pause pause(link);
    try {
        // This timeout governs the harvest and poll reads; drain sets its own and then restores
        // this one.
        sock->set_timeout(timing.refresh_read_timeout);
        return read(*sock, work, window.since());
    } catch (const std::exception& e) {
        log::warning(std::string(failed) + e.what());
        return false;
    }
}

}  // namespace

bool read_blocks(Link& link, SessionMirror& mirror, const Timing& timing,
                 const std::vector<int>& blocks) {
    return read_unit(link, mirror, timing, "State check failed: ",
                     [&](Stream& sock, StateImage& work, std::uint64_t since) {
                         // Whatever came meanwhile (meters, replies to earlier commands) is not a
                         // block.
                         drain(sock, timing.offsets_drain_quiet, timing.offsets_drain_limit);
                         std::vector<int> missed, got;
                         for (int i : blocks)
                             (poll_block(link, sock, i, timing, work) ? got : missed).push_back(i);
                         log::info("State check: read blocks " + index_list(blocks) + ", missing " +
                                   index_list(missed));
                         // Blocks that came are stored even when others are missing; the false
                         // result then tells the caller the read was incomplete.
                         mirror.store_read(work, since, SessionMirror::Read::more, got);
                         return missed.empty();
                     });
}

bool refresh_image(Link& link, SessionMirror& mirror, const Timing& timing) {
    return read_unit(
        link, mirror, timing,
        "State refresh failed: ", [&](Stream& sock, StateImage& work, std::uint64_t since) {
            std::array<bool, STATE_BLOCKS> seen{};

            // Harvest what the unit broadcasts on its own (after a recall it sends every block).
            Bytes buf;
            // Counts from the last data received, or from the start if none has come, so several
            // read timeouts may pass before the harvest ends for quiet.
            auto quiet_since = Clock::now();
            const auto harvest_end = Clock::now() + ticks(timing.harvest_limit);
            while (Clock::now() < harvest_end) {
                auto r = sock.read(READ_CHUNK);
                if (r.status == Stream::ReadStatus::timeout) {
                    if (Clock::now() - quiet_since > ticks(timing.harvest_quiet)) break;
                    continue;
                }
                if (r.status == Stream::ReadStatus::closed) break;
                quiet_since = Clock::now();
                buf.insert(buf.end(), r.bytes.begin(), r.bytes.end());
                // The whole buffer is searched after each read, so a broadcast split between reads
                // is found once its rest arrives. One found earlier may simply be copied again.
                for (const auto& b : find_broadcasts(buf)) {
                    // An index past the last block would write outside the image.
                    if (b.index >= STATE_BLOCKS) continue;
                    std::copy_n(b.block.begin(), STATE_BLOCK_LEN,
                                work.begin() + STATE_BLOCK_LEN * b.index);
                    seen[b.index] = true;
                }
                // Keeps memory bounded while saving the tail, where a broadcast may have begun: at
                // 9000 bytes the first 8488 go.
                if (buf.size() > HARVEST_MAX)
                    buf.erase(buf.begin(), buf.end() - static_cast<std::ptrdiff_t>(HARVEST_KEEP));
            }

            for (long long v : OFFSET_REQUESTS) {
                try {
                    // The offset goes out low byte first: 0x1234 would be sent as 0, 0x34, 0x12.
                    link.request(sock, cmd::FIXED_REQUEST, {0, v & 0xFF, (v >> 8) & 0xFF});
                } catch (const SocketError&) {
                    // A failed write ends the offset requests but not the refresh. An exception
                    // from the drain below is not caught here and fails the whole read.
                    break;
                }
                // The answers are discarded; clearing them keeps them from piling up ahead of the
                // block replies.
                drain(sock, timing.offsets_drain_quiet, timing.offsets_drain_limit);
            }

            std::vector<int> missed;
            for (int i = 0; i < POLLED_BLOCKS; ++i) {
                if (seen[static_cast<std::size_t>(i)]) continue;
                if (!poll_block(link, sock, i, timing, work)) missed.push_back(i);
            }

            // Counted over the polled range alone, so the three figures in the log add up to 31:
            // with 20 harvested and 2 missing, 9 were polled.
            const int harvested =
                static_cast<int>(std::count(seen.begin(), seen.begin() + POLLED_BLOCKS, true));
            const int polled = POLLED_BLOCKS - harvested - static_cast<int>(missed.size());
            log::info("State refresh: harvested " + std::to_string(harvested) +
                      " blocks from broadcast, polled " + std::to_string(polled) + ", missing " +
                      index_list(missed));
            // Block 31 is never polled; it holds nothing the program decodes.
            std::vector<int> got;
            for (int i = 0; i < static_cast<int>(STATE_BLOCKS); ++i)
                if (std::find(missed.begin(), missed.end(), i) == missed.end()) got.push_back(i);
            mirror.store_read(work, since, SessionMirror::Read::more, got);
            // Moved from last, after the log line and the list of received blocks have used it.
            mirror.set_last_missed(std::move(missed));
            log::info("State refreshed from device");
            // True means the refresh ran to its end, even with blocks missing; those are found in
            // the mirror's last missed list.
            return true;
        });
}

}  // namespace d73

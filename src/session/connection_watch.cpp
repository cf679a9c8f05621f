/*
 * Turns the course of handshakes and connections into one phase to show. The session reports
 * events as they happen; these calls only store facts under the mutex, and status() works the
 * phase out from them when asked. Two facts outlive a single attempt: settled_, how the last one
 * came out, and losses_, the run of connections lost during or soon after a handshake.
 */
#include "session/connection_watch.hpp"

#include "session/handshake.hpp"

namespace d73 {

namespace {

struct PhaseText {
    LinkPhase phase;
    const char* name;
    const char* words;
};

constexpr PhaseText PHASE_TEXTS[] = {
    {LinkPhase::connecting, "connecting", "connecting"},
    {LinkPhase::connected, "connected", "connected"},
    {LinkPhase::unreachable, "unreachable", "not reachable"},
    {LinkPhase::not_answering, "not_answering", "not answering"},
    {LinkPhase::elsewhere, "elsewhere", "controlled elsewhere"},
};

const PhaseText& _text(LinkPhase phase) {
    for (const PhaseText& t : PHASE_TEXTS)
        if (t.phase == phase) return t;
    // A phase with no row reads as connecting, so a new LinkPhase needs its own row above.
    return PHASE_TEXTS[0];
}

}  // namespace

const char* phase_name(LinkPhase phase) {
    return _text(phase).name;
}

const char* phase_words(LinkPhase phase) {
    return _text(phase).words;
}

ConnectionWatch::ConnectionWatch(Seconds elsewhere_window, int elsewhere_losses)
    : window_(elsewhere_window), losses_needed_(elsewhere_losses), total_(HANDSHAKE_REQUESTS) {}

// settled_, losses_ and error_ stay as the last attempt left them, since status() still uses them
// while this one runs.
void ConnectionWatch::opened(int total) {
    std::lock_guard lock(mutex_);
    running_ = true;
    heard_ = false;
    done_ = 0;
    total_ = total;
}

void ConnectionWatch::heard() {
    std::lock_guard lock(mutex_);
    heard_ = true;
}

void ConnectionWatch::progress(int done, int total) {
    std::lock_guard lock(mutex_);
    done_ = done;
    total_ = total;
}

void ConnectionWatch::ended(HandshakeEnd end, const std::string& error, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    running_ = false;
    switch (end) {
        case HandshakeEnd::done:
            // losses_ is kept: a quick drop may still follow, and only dropped() can tell whether
            // the run goes on.
            settled_ = Settled::connected;
            connected_at_ = now;
            error_.clear();
            return;
        case HandshakeEnd::unreachable:
            settled_ = Settled::unreachable;
            losses_ = 0;
            break;
        case HandshakeEnd::silent:
            settled_ = Settled::silent;
            losses_ = 0;
            break;
        case HandshakeEnd::lost:
            settled_ = Settled::lost;
            ++losses_;
            break;
    }
    error_ = error;
}

// With a window of 10 s, a connection made at 100 s and dropped at 105 s adds one to losses_;
// dropped at 120 s, it sets losses_ to 0.
void ConnectionWatch::dropped(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // A handshake that runs reports its own end.
    if (settled_ != Settled::connected || running_) return;
    settled_ = Settled::lost;
    // Only a connection that ends soon after its handshake counts towards "elsewhere".
    if (now - connected_at_ <= std::chrono::duration_cast<Clock::duration>(window_))
        ++losses_;
    else
        losses_ = 0;
}

ConnectionStatus ConnectionWatch::status() const {
    std::lock_guard lock(mutex_);
    ConnectionStatus s;
    s.done = done_;
    s.total = total_;
    s.error = error_;
    if (settled_ == Settled::connected) {
        s.phase = LinkPhase::connected;
    } else if (losses_ >= losses_needed_) {
        // Tested before running_, so a further attempt does not flip the phase back to connecting
        // while the run of losses lasts.
        s.phase = LinkPhase::elsewhere;
    } else if (running_) {
        // A unit that stayed silent last time counts as connecting again only once it
        // says something.
        s.phase = settled_ == Settled::silent && !heard_ ? LinkPhase::not_answering
                                                         : LinkPhase::connecting;
    } else if (settled_ == Settled::unreachable) {
        s.phase = LinkPhase::unreachable;
    } else if (settled_ == Settled::silent) {
        s.phase = LinkPhase::not_answering;
    } else {
        s.phase = LinkPhase::connecting;  // none yet, or lost: the next attempt follows at once
        // done_ still holds the last handshake's count, which is no progress of the next one.
        s.done = 0;
    }
    return s;
}

}  // namespace d73

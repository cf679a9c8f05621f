/*
 * Copies a set of waits and multiplies each duration in the copy by one factor, leaving the
 * original as it was.
 */
#include "session/timing.hpp"

namespace d73 {

Timing Timing::scaled(double factor) const {
    Timing t = *this;
    // The durations are listed by hand, so a new Seconds member must be added here or it keeps its
    // full length in a scaled copy. elsewhere_losses is a count and stays as it is. With factor
    // 0.1, heartbeat_interval goes from 0.25 s to 0.025 s.
    for (Seconds* d : {&t.connect_timeout,
                       &t.handshake_read_timeout,
                       &t.request_wait,
                       &t.ready_wait,
                       &t.reconnect_gap,
                       &t.elsewhere_window,
                       &t.heartbeat_interval,
                       &t.receive_idle,
                       &t.receive_error_pause,
                       &t.frame_gap,
                       &t.store_pause,
                       &t.refresh_read_timeout,
                       &t.harvest_limit,
                       &t.harvest_quiet,
                       &t.offsets_drain_quiet,
                       &t.offsets_drain_limit,
                       &t.poll_attempt,
                       &t.edit_check_settle,
                       &t.feed_check,
                       &t.feed_beat,
                       &t.feed_gap,
                       &t.reread_quiet,
                       &t.reread_first,
                       &t.reread_longest}) {
        *d *= factor;
    }
    return t;
}

}  // namespace d73

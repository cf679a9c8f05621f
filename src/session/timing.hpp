#pragma once
// Every wait and timeout of the session, in one record. The programs always use real();
// tests build sessions with a scaled-down copy so that a handshake takes seconds.

#include <chrono>

namespace d73 {

using Seconds = std::chrono::duration<double>;

struct Timing {
    // Connection and handshake.
    Seconds connect_timeout{5.0};
    Seconds handshake_read_timeout{0.3};  // also the socket's timeout for later reads
    Seconds request_wait{0.05};           // after each handshake request
    Seconds ready_wait{0.1};              // after the ready request
    Seconds reconnect_gap{0.3};
    // A unit that closes the connection during each handshake, or within this long of its
    // end, this many times in a row, is taken to be held by another controller.
    Seconds elsewhere_window{5.0};
    int elsewhere_losses = 3;

    // Loops.
    Seconds heartbeat_interval{0.25};
    Seconds receive_idle{0.1};          // while the receive loop must leave the socket alone
    Seconds receive_error_pause{0.05};  // after a read failure other than a time-out

    // Commands.
    Seconds frame_gap{0.03};   // least time between two frames to the unit
    Seconds store_pause{0.1};  // between the preset name and the store

    // Refresh.
    Seconds refresh_read_timeout{0.2};
    Seconds harvest_limit{3.0};
    Seconds harvest_quiet{0.4};
    Seconds offsets_drain_quiet{0.1};
    Seconds offsets_drain_limit{0.3};
    Seconds poll_attempt{0.9};

    // Blocks the unit did not send, read again in the background: only when no frame has
    // gone out for reread_quiet, first reread_first apart, twice as long after each block
    // that did not come, at most reread_longest.
    Seconds reread_quiet{1.5};
    Seconds reread_first{2.0};
    Seconds reread_longest{30.0};

    // Read-back of edited parameters: how long the edits must have settled before it.
    Seconds edit_check_settle{1.0};

    // The live feed to the page: how often it looks at the connection's word while nothing
    // changes, the longest silence before a heartbeat (the page takes 1.5 s as lost), and
    // the least time between two sends, so a burst of edits makes a few events, not one
    // per frame (the meters come every quarter second).
    Seconds feed_check{0.25};
    Seconds feed_beat{0.5};
    Seconds feed_gap{0.1};

    static constexpr Timing real() { return Timing{}; }

    // Every duration multiplied by factor.
    Timing scaled(double factor) const;
};

}  // namespace d73

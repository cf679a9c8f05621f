#pragma once
// The pauses of the routes that send series of commands: the unit drops a command that
// comes too soon after a recall, inside a burst of EQ bands, or while a link group forms.
// Fixed values; the programs always use real(), tests a scaled-down copy.

#include "session/timing.hpp"

namespace d73::server {

struct RoutePacing {
    // EQ-all: before the first band and after each.
    Seconds eq_all_pause{0.05};
    // Recall: before the first reread, and between rereads still missing block 0.
    Seconds recall_settle{0.7};
    Seconds recall_retry_wait{0.6};
    // Preset push.
    Seconds push_command_pause{0.03};
    Seconds push_before_links{0.35};
    Seconds push_link_group_pause{0.28};
    Seconds push_link_pause{0.04};
    Seconds push_link_config_pause{0.15};

    static constexpr RoutePacing real() { return RoutePacing{}; }

    // Every pause multiplied by factor.
    RoutePacing scaled(double factor) const;
};

}  // namespace d73::server

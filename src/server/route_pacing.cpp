/*
 * Scales a copy of the pauses: a factor of 0.1 turns a recall_settle of 0.7 into 0.07.
 */
#include "server/route_pacing.hpp"

namespace d73::server {

RoutePacing RoutePacing::scaled(double factor) const {
    RoutePacing p = *this;
    // A pause missing from this list would keep its full length.
    for (Seconds* d : {&p.eq_all_pause, &p.recall_settle, &p.recall_retry_wait,
                       &p.push_command_pause, &p.push_before_links, &p.push_link_group_pause,
                       &p.push_link_pause, &p.push_link_config_pause}) {
        *d *= factor;
    }
    return p;
}

}  // namespace d73::server

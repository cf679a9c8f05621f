#pragma once
// Link groups reach the unit one group at a time: each configuration activates one more
// master, so the unit never sees a member claimed before its master holds the group.

#include <vector>

namespace d73 {
class DSPConnection;
}

namespace d73::server {

struct PushCounters;
struct RoutePacing;

// The configurations to send for one block's link masks (4 or 8 of them), in order.
std::vector<std::vector<long long>> link_configurations(const std::vector<long long>& masks);

// Sends the configurations on channels base + position with their pauses, counting each
// command in counters.link. Throws RouteError at the first command that was not sent.
void push_block_links(DSPConnection& dsp, const std::vector<long long>& masks, long long base,
                      PushCounters& counters, const RoutePacing& pacing);

}  // namespace d73::server
